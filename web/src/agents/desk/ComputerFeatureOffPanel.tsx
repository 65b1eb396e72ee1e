// In place of the computer panel while the computer feature is off: the panel fails closed and
// says where to turn it on.
import { EdgeToggle } from "./PresenterComputerPanel";

export interface ComputerFeatureOffPanelProps {
  expanded: boolean;
  onToggle(): void;
  /** Opens the settings at "compute". */
  onOpenSettings(): void;
}

export function ComputerFeatureOffPanel({ expanded, onToggle, onOpenSettings }: ComputerFeatureOffPanelProps) {
  return (
    <div className="flex h-full shrink-0">
      <EdgeToggle expanded={expanded} onToggle={onToggle} testId="computer-panel-edge-toggle" />
      <aside
        data-testid="computer-panel-fail-closed"
        data-expanded={expanded ? "true" : "false"}
        aria-hidden={expanded ? undefined : true}
        inert={!expanded}
        style={{ width: expanded ? "var(--computer-panel-width)" : 0 }}
        className="flex h-full flex-col gap-3 overflow-hidden border-l border-border bg-background transition-[width]"
      >
        <div className="flex flex-col gap-3 p-4">
          <div>
            <h3 className="text-sm font-semibold text-foreground">Computer</h3>
            <p className="text-xs text-muted-foreground">Computer harness · unavailable</p>
          </div>
          <p className="text-sm font-medium text-foreground">Computer control is disabled</p>
          <p className="text-sm text-muted-foreground">
            Enable in{" "}
            <button type="button" data-testid="computer-open-settings" className="font-medium text-primary underline-offset-2 hover:underline" onClick={onOpenSettings}>
              Settings → Compute
            </button>{" "}
            or Settings → Sidebar → Computer.
          </p>
        </div>
      </aside>
    </div>
  );
}
