// The computer panel of the built-in agent and the harness bots: the agent's desk with take control
// and hand back, its routines, and where the desk runs.
import { memo, useCallback, useMemo, useState } from "react";
import type { ComputerDeskSource } from "../../platform/serviceConfig";
import { BUILTIN_AGENT_NAME, normalizeAgentDisplayName } from "../../chat/agentIdentity";
import { Button } from "../../platform/ui/Button";
import { WorkingIndicator } from "../../shell/WorkingIndicator";
import type { DeskState, HarnessBot, HarnessHealth } from "../harnessClient";
import { RoutinesList } from "../routines/RoutinesList";
import { RoutinesTab } from "../routines/RoutinesTab";
import { ComputerPanelHeader, DeskFallback, RunsOnCard, type ComputerView } from "./ComputerPanelParts";
import { DeskControlBlock } from "./DeskControls";
import { DeskSurface, useDeskView } from "./DeskSurface";
import { NoVncViewer } from "./NoVncViewer";
import { samePanelProps, testRunDeskOf, type DeskContext } from "./deskContext";
import { deskStatusLabel } from "./deskStatusLabel";
import { deskUrlUsable, deskViewerUrl } from "./deskViewerUrl";

export interface ComputerPanelProps {
  expanded: boolean;
  onToggle(): void;
  /** The resolved harness, else "" with the isolated pool, else the community's. */
  harnessUrl: string;
  /** Neither a local harness nor the local desk. */
  remoteHarness: boolean;
  desktopUrl: string | null;
  health: HarnessHealth | undefined;
  healthLoading: boolean;
  botsLoading: boolean;
  computerState: DeskState;
  sseConnected: boolean;
  activeBot: HarnessBot | undefined;
  sending: boolean;
  screenshotSrc: string | null;
  screenshotLoading: boolean;
  /** None for a local desk. */
  isolatedComputerHost: string | null;
  deskSource: ComputerDeskSource;
  onDeskSourceChange(source: ComputerDeskSource): void;
  onReconnect(): void;
  onResetDesk(): void;
  onOpenSettings(): void;
  desk: DeskContext;
}

function ComputerPanelView(props: ComputerPanelProps) {
  const { expanded, onToggle, desk, deskSource, health, computerState, isolatedComputerHost } = props;
  const [view, setView] = useState<ComputerView>("computer");
  const [epoch, setEpoch] = useState(0);

  const localSource = deskSource === "local";
  const poolDesk = !localSource && Boolean(isolatedComputerHost?.trim());
  const tokenRequired = poolDesk;
  const viewerUrl = deskUrlUsable(props.desktopUrl, tokenRequired) ? deskViewerUrl(props.desktopUrl) : null;
  const botName = props.activeBot?.name?.trim() ? normalizeAgentDisplayName(props.activeBot.name) : BUILTIN_AGENT_NAME;
  const { control, surface } = useDeskView(botName, viewerUrl !== null);
  const working = props.sending || computerState === "working";
  const harnessConnected = health?.connected === true;
  const status = deskStatusLabel({
    localSource,
    isolatedHost: isolatedComputerHost,
    remoteHarness: props.remoteHarness,
    connecting: desk.sessionConnecting,
    healthLoading: props.healthLoading,
    working,
    desktopUrlPresent: viewerUrl !== null,
    harnessConnected,
    poolError: Boolean(desk.poolError),
    deskReady: desk.deskReady,
    deskState: computerState,
  });
  const testRunDesk = useMemo(() => testRunDeskOf(desk, props.harnessUrl), [desk, props.harnessUrl]);
  const close = useCallback(() => {
    if (expanded) onToggle();
  }, [expanded, onToggle]);
  const routinesKnown = desk.directoryHttpUrl !== "" && desk.communityHost !== "";

  return (
    <aside
      data-testid="computer-panel"
      data-expanded={expanded ? "true" : "false"}
      aria-hidden={expanded ? undefined : true}
      inert={!expanded}
      style={{ width: expanded ? "var(--computer-panel-width)" : 0 }}
      className="flex h-full shrink-0 flex-col overflow-hidden border-l border-border bg-background transition-[width]"
    >
      <ComputerPanelHeader view={view} onView={setView} onOpenSettings={props.onOpenSettings} onClose={close} />
      <span data-testid="computer-panel-subtitle" className="sr-only">
        {status.subtitle}
      </span>
      <span data-testid="computer-status-label" data-tone={status.tone} className="sr-only">
        {status.label}
      </span>
      <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto p-3">
        {view === "routines" &&
          (routinesKnown ? (
            <RoutinesTab directoryHttpUrl={desk.directoryHttpUrl} communityHost={desk.communityHost} pubkey={desk.pubkey} botId={desk.botChannel} desk={testRunDesk} />
          ) : (
            <p className="text-sm text-muted-foreground">Routines are recurring tasks this agent runs on a schedule.</p>
          ))}
        {/* The desk stays mounted on every tab, so changing tabs never reloads it. */}
        <div className={view === "routines" ? "hidden" : "flex flex-col gap-3"}>
          {view === "browser" ? (
            <div className="flex items-center justify-between gap-2">
              <p className="text-sm text-foreground">
                {viewerUrl !== null ? (localSource ? "Guest Chromium · Local desk" : "Guest Chromium · Host desk") : "Browser unavailable until the desk is live"}
              </p>
              <Button size="sm" variant="outline" disabled={viewerUrl === null} onClick={() => setEpoch((n) => n + 1)}>
                Reload
              </Button>
            </div>
          ) : (
            <div className="flex items-center gap-2">
              <h3 className="text-sm font-semibold text-foreground">{`${botName}'s screen`}</h3>
              {working && <WorkingIndicator />}
              {harnessConnected && !props.healthLoading && !props.sseConnected && (
                <span data-testid="harness-sse-reconnecting" className="text-xs text-muted-foreground">
                  Reconnecting…
                </span>
              )}
            </div>
          )}
          <DeskSurface {...surface} prefix="computer" testId={working ? "computer-working-preview" : "computer-desk-viewer-surface"}>
            {viewerUrl !== null ? (
              <NoVncViewer
                src={viewerUrl}
                origins={desk.deskOrigins}
                title={`${botName} computer desktop`}
                testId="computer-desktop-viewer"
                interactive={control.interactive}
                epoch={epoch}
                onReconnect={props.onReconnect}
                onStreamState={control.onStreamState}
              />
            ) : (
              <DeskFallback
                poolDesk={poolDesk}
                localSource={localSource}
                connecting={desk.sessionConnecting}
                poolError={desk.poolError}
                screenshotSrc={props.screenshotSrc}
                screenshotLoading={props.screenshotLoading}
                botsLoading={props.botsLoading}
                harnessConnected={harnessConnected}
                deskDisconnected={computerState === "disconnected"}
              />
            )}
          </DeskSurface>
          <DeskControlBlock prefix="computer" control={control} />
          {view === "computer" && (
            <>
              <div className="flex gap-2">
                {poolDesk && (
                  <Button size="sm" variant="outline" data-testid="computer-reset-desk" title="Sleep / reset Host desk" onClick={props.onResetDesk}>
                    Sleep
                  </Button>
                )}
                <Button size="sm" variant="outline" data-testid="computer-reconnect" onClick={props.onReconnect}>
                  Reconnect
                </Button>
              </div>
              <RunsOnCard source={deskSource} onSource={props.onDeskSourceChange} onOff={close} />
              {routinesKnown && (
                <div data-testid="computer-routines-below-vm">
                  <RoutinesList directoryHttpUrl={desk.directoryHttpUrl} communityHost={desk.communityHost} pubkey={desk.pubkey} botId={desk.botChannel} history />
                </div>
              )}
            </>
          )}
        </div>
      </div>
    </aside>
  );
}

/** Redraws only when an input changes (the desk context compared by its fields). */
export const ComputerPanel = memo(ComputerPanelView, samePanelProps);
