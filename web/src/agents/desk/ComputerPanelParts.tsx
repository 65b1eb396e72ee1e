// Pieces of the built-in agent's computer panel: its header with the view tabs, the "Runs on" card,
// and what the desk surface shows when there is no viewer.
import { Settings, X } from "lucide-react";
import type { ComputerDeskSource } from "../../platform/serviceConfig";
import { cn } from "../../platform/ui/cn";
import { DeskSurfaceText } from "./DeskSurface";

export type ComputerView = "computer" | "routines" | "browser";

const VIEWS: { view: ComputerView; label: string }[] = [
  { view: "computer", label: "Computer" },
  { view: "routines", label: "Routines" },
  { view: "browser", label: "Browser" },
];

const ICON_BUTTON =
  "inline-flex h-8 w-8 items-center justify-center rounded-md text-muted-foreground hover:bg-accent hover:text-accent-foreground focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring";

export interface ComputerPanelHeaderProps {
  view: ComputerView;
  onView(view: ComputerView): void;
  onOpenSettings(): void;
  onClose(): void;
}

export function ComputerPanelHeader({ view, onView, onOpenSettings, onClose }: ComputerPanelHeaderProps) {
  return (
    <div className="flex items-center gap-1 border-b border-border px-2 py-1.5">
      <button type="button" data-testid="computer-open-settings" aria-label="Computer settings" title="Settings" className={ICON_BUTTON} onClick={onOpenSettings}>
        <Settings aria-hidden="true" className="h-4 w-4" />
      </button>
      <div role="group" aria-label="Bot panel view" className="flex flex-1 items-center gap-1">
        {VIEWS.map(({ view: v, label }) => (
          <button
            key={v}
            type="button"
            data-testid={`computer-tab-${v}`}
            aria-pressed={view === v}
            onClick={() => onView(v)}
            className={cn(
              "rounded-md px-2.5 py-1 text-sm",
              view === v ? "bg-accent font-medium text-accent-foreground" : "text-muted-foreground hover:bg-accent/60 hover:text-foreground",
            )}
          >
            {label}
          </button>
        ))}
      </div>
      <button type="button" data-testid="computer-panel-close" aria-label="Hide computer" className={ICON_BUTTON} onClick={onClose}>
        <X aria-hidden="true" className="h-4 w-4" />
      </button>
    </div>
  );
}

export interface RunsOnCardProps {
  source: ComputerDeskSource;
  onSource(source: ComputerDeskSource): void;
  onOff(): void;
}

export function RunsOnCard({ source, onSource, onOff }: RunsOnCardProps) {
  const local = source === "local";
  const choice = (pressed: boolean) =>
    cn("rounded-md border px-2.5 py-1 text-xs", pressed ? "border-primary bg-primary/10 text-foreground" : "border-border text-muted-foreground hover:bg-accent");
  return (
    <div className="flex flex-col gap-2 rounded-md border border-border p-3">
      <h4 className="text-sm font-semibold text-foreground">Runs on</h4>
      <p className="text-xs text-muted-foreground">
        {local ? "Local desk uses computer-desktop on this computer. Host pool stays available." : "Host pool is the default Agents Computer. This computer is optional Local desk."}
      </p>
      <div className="flex gap-2">
        <button type="button" data-testid="computer-desk-source-host-pool" aria-pressed={!local} className={choice(!local)} onClick={() => onSource("host-pool")}>
          Host pool
        </button>
        <button type="button" data-testid="computer-desk-source-local" aria-pressed={local} className={choice(local)} onClick={() => onSource("local")}>
          This computer
        </button>
        <button type="button" data-testid="computer-desk-source-off" aria-pressed={false} className={choice(false)} onClick={onOff}>
          Off
        </button>
      </div>
    </div>
  );
}

export interface DeskFallbackProps {
  poolDesk: boolean;
  localSource: boolean;
  connecting: boolean;
  poolError: string | null;
  screenshotSrc: string | null;
  screenshotLoading: boolean;
  botsLoading: boolean;
  harnessConnected: boolean;
  deskDisconnected: boolean;
}

/** The surface without a viewer: the first line that applies. */
export function DeskFallback(p: DeskFallbackProps) {
  if (p.poolDesk) {
    if (p.connecting) return <DeskSurfaceText>Minting Host desk…</DeskSurfaceText>;
    if (p.poolError) return <DeskSurfaceText testId="computer-host-error">{p.poolError}</DeskSurfaceText>;
    return <DeskSurfaceText testId="computer-host-empty">Host desk not connected — click Reconnect</DeskSurfaceText>;
  }
  if (p.localSource) return <DeskSurfaceText testId="computer-local-empty">Local desk not running — start computer-desktop on this computer</DeskSurfaceText>;
  if (p.screenshotLoading && !p.screenshotSrc) return <DeskSurfaceText>Loading preview…</DeskSurfaceText>;
  if (p.screenshotSrc) return <img src={p.screenshotSrc} alt="Computer preview" className="h-full w-full object-contain" />;
  if (p.botsLoading) return <DeskSurfaceText>Loading…</DeskSurfaceText>;
  if (p.harnessConnected && !p.deskDisconnected) return <DeskSurfaceText>Harness connected — awaiting preview frame</DeskSurfaceText>;
  return <DeskSurfaceText>No computer configured</DeskSurfaceText>;
}
