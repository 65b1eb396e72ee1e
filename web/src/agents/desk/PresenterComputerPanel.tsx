// The computer panel of a presenter bot: the desk the presenter (or the pool, or this computer)
// joined the bot to, with take control, hand back and teaching, and the bot's routines.
import { memo } from "react";
import { ChevronLeft, ChevronRight } from "lucide-react";
import { RoutinesList } from "../routines/RoutinesList";
import { DeskControlBlock } from "./DeskControls";
import { DeskSurface, DeskSurfaceText, useDeskView } from "./DeskSurface";
import { NoVncViewer } from "./NoVncViewer";
import { samePanelProps, type DeskContext } from "./deskContext";
import { deskUrlUsable, deskViewerUrl } from "./deskViewerUrl";

export interface PresenterComputerPanelProps {
  expanded: boolean;
  onToggle(): void;
  /** The desk to show (`presenterJoinUrl`). */
  joinUrl: string | null;
  /** The selected bot's name. */
  botName: string | null | undefined;
  onReconnect(): void;
  desk: DeskContext;
}

export function EdgeToggle({ expanded, onToggle, testId }: { expanded: boolean; onToggle(): void; testId: string }) {
  const Icon = expanded ? ChevronRight : ChevronLeft;
  return (
    <button
      type="button"
      data-testid={testId}
      aria-label={expanded ? "Collapse computer panel" : "Expand computer panel"}
      aria-expanded={expanded}
      onClick={onToggle}
      className="flex w-4 shrink-0 items-center justify-center border-l border-border bg-background text-muted-foreground hover:bg-accent hover:text-foreground"
    >
      <Icon aria-hidden="true" className="h-3.5 w-3.5" />
    </button>
  );
}

function PresenterComputerPanelView({ expanded, onToggle, joinUrl, botName, onReconnect, desk }: PresenterComputerPanelProps) {
  const name = botName?.trim() || "Agent";
  const tokenRequired = (joinUrl ?? "").includes("/s/");
  const viewerUrl = deskUrlUsable(joinUrl, tokenRequired) ? deskViewerUrl(joinUrl) : null;
  const { control, fullscreen, surface } = useDeskView(name, viewerUrl !== null);
  const routinesKnown = desk.directoryHttpUrl !== "" && desk.communityHost !== "";

  return (
    <div className="flex h-full shrink-0">
      {!fullscreen && <EdgeToggle expanded={expanded} onToggle={onToggle} testId="presenter-panel-edge-toggle" />}
      <aside
        data-testid="presenter-computer-panel"
        data-expanded={expanded ? "true" : "false"}
        aria-hidden={expanded ? undefined : true}
        inert={!expanded}
        style={{ width: expanded ? "var(--computer-panel-width)" : 0 }}
        className="flex h-full flex-col gap-3 overflow-y-auto overflow-x-hidden border-l border-border bg-background transition-[width]"
      >
        <div className="flex flex-col gap-3 p-3">
          <DeskSurface {...surface} prefix="presenter" testId="presenter-desk-viewer-surface">
            {viewerUrl !== null ? (
              <NoVncViewer
                src={viewerUrl}
                origins={desk.deskOrigins}
                title="Computer viewer"
                testId="presenter-computer-frame"
                interactive={control.interactive}
                onReconnect={onReconnect}
                onStreamState={control.onStreamState}
              />
            ) : (
              <DeskSurfaceText testId="presenter-computer-empty">No ComputerHandle yet. Join fails closed until presenter-api is up.</DeskSurfaceText>
            )}
          </DeskSurface>
          <DeskControlBlock prefix="presenter" control={control} />
          {routinesKnown && (
            <div data-testid="presenter-routines-below-vm">
              <RoutinesList directoryHttpUrl={desk.directoryHttpUrl} communityHost={desk.communityHost} pubkey={desk.pubkey} botId={desk.botChannel} history />
            </div>
          )}
        </div>
      </aside>
    </div>
  );
}

export const PresenterComputerPanel = memo(PresenterComputerPanelView, samePanelProps);
