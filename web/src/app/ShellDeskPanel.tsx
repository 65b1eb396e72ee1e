// The computer panel beside the route page, in an agent conversation only: the presenter bot's desk,
// the built-in agent's desk, or the panel that says the computer feature is off. A crash of the
// panel stays in its own boundary.
import { useCallback, useLayoutEffect, useRef, type ReactNode } from "react";
import { ComputerFeatureOffPanel } from "../agents/desk/ComputerFeatureOffPanel";
import { ComputerPanel } from "../agents/desk/ComputerPanel";
import { presenterJoinUrl } from "../agents/desk/deskContext";
import { PresenterComputerPanel } from "../agents/desk/PresenterComputerPanel";
import { agentNameOf } from "../agents/presenterBotEntries";
import { ShellErrorBoundary } from "../platform/ShellErrorBoundary";
import { isBuiltinBotPage } from "./ShellAgentPages";
import { deskPanelKind } from "./shellDesk";
import type { Shell } from "./shell";

export const COMPUTER_PANEL_CRASHED = "Computer panel crashed.";

/** A callback whose identity never changes and which always runs the latest `run`. */
function useSteady(run: () => void): () => void {
  const latest = useRef(run);
  useLayoutEffect(() => {
    latest.current = run;
  });
  return useCallback(() => latest.current(), []);
}

export function ShellDeskPanel({ shell }: { shell: Shell }): ReactNode {
  const { state, desk, presenter } = shell;
  const { setComputerOpen } = state;
  const toggle = useCallback(() => setComputerOpen((open) => !open), [setComputerOpen]);
  const openCompute = useSteady(() => shell.actions.openSettingsAt("compute"));
  const panel = deskPanelKind({
    view: shell.router.route.view,
    builtinBotPage: isBuiltinBotPage(shell),
    kind: shell.conversationKind,
    computerOn: desk.computerOn,
  });
  if (panel === null) return null;

  const { harness, endpoints, localDesk, context } = desk;
  let content: ReactNode;
  if (panel === "presenter") {
    const bot = presenter.presenter.selectedBot;
    content = (
      <PresenterComputerPanel
        expanded={state.computerOpen}
        onToggle={toggle}
        joinUrl={presenterJoinUrl({
          localDesktopUrl: localDesk?.desktopUrl,
          poolInUse: desk.poolInUse,
          poolDesktopUrl: endpoints.desktopUrl,
          presenterJoinUrl: presenter.presenter.joinUrl,
        })}
        botName={bot ? agentNameOf(bot.name) : null}
        onReconnect={desk.reconnect}
        desk={context}
      />
    );
  } else if (panel === "computer") {
    const config = shell.config;
    content = (
      <ComputerPanel
        expanded={state.computerOpen}
        onToggle={toggle}
        harnessUrl={endpoints.harnessUrl ?? (desk.poolInUse ? "" : (config?.harnessHttpUrl ?? ""))}
        remoteHarness={!(config?.localHarness ?? false) && localDesk === null}
        desktopUrl={endpoints.desktopUrl}
        health={harness.health}
        healthLoading={harness.healthLoading}
        botsLoading={harness.botsLoading}
        computerState={harness.computerState}
        sseConnected={harness.sseConnected}
        activeBot={harness.activeBot}
        sending={harness.sending}
        screenshotSrc={harness.screenshotSrc}
        screenshotLoading={harness.screenshotLoading}
        isolatedComputerHost={localDesk ? null : (config?.isolatedComputerHost ?? null)}
        deskSource={desk.source}
        onDeskSourceChange={desk.setSource}
        onReconnect={desk.reconnect}
        onResetDesk={desk.resetDesk}
        onOpenSettings={openCompute}
        desk={context}
      />
    );
  } else {
    content = <ComputerFeatureOffPanel expanded={state.computerOpen} onToggle={toggle} onOpenSettings={openCompute} />;
  }
  return (
    <div data-testid="shell-desk-panel" className="mt-px mr-2 mb-2 flex min-h-0 shrink-0 overflow-hidden rounded-2xl">
      <ShellErrorBoundary fallbackTitle={COMPUTER_PANEL_CRASHED}>{content}</ShellErrorBoundary>
    </div>
  );
}
