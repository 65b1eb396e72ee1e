// The shell's layout: the frame, the title bar, the sidebar beside the content (the route's page
// under its error boundary, the conversation error above it), then what stands over it all.
import { Suspense } from "react";
import { RenderProp, RouteErrorBoundary } from "../agents/RouteErrorBoundary";
import { UpdateNotice } from "../directory/UpdateNotice";
import { AppFrame, ShellContentFrame } from "../platform/AppFrame";
import { TopChrome } from "../platform/AppTopChrome";
import { BootDebugOverlay } from "../shell/BootDebugOverlay";
import { ShellDialogs } from "./ShellDialogs";
import { ShellGateScreen, ShellJoinDialog } from "./GateScreen";
import { isBuiltinBotPage, ShellProfileEditor } from "./ShellAgentPages";
import { ShellDeskPanel } from "./ShellDeskPanel";
import { ShellIncomingCalls } from "./ShellIncomingCalls";
import { ShellSettingsOverlay } from "./ShellSettingsOverlay";
import { ShellSidebar } from "./ShellSidebar";
import { ShellVoiceCall } from "./ShellVoiceCall";
import { renderRoutePage } from "./routePages";
import type { Shell } from "./shell";

function ConversationErrorBanner({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <div role="alert" data-testid="channel-open-error" className="shrink-0 border-b border-destructive/30 bg-destructive/10 px-4 py-2 text-sm text-destructive">
      {text}
    </div>
  );
}

/** The conversation's error, else, with the built-in agent, its pool desk's failure. */
function conversationErrorText(shell: Shell): string | null {
  if (shell.state.conversationError) return shell.state.conversationError;
  return shell.conversationKind === "builtin-agent" || isBuiltinBotPage(shell) ? shell.desk.poolError : null;
}

export interface ShellLayoutProps {
  shell: Shell;
  botWorking?: boolean;
}

export function ShellLayout({ shell, botWorking }: ShellLayoutProps) {
  return (
    <AppFrame>
      <div className="flex min-h-0 flex-1">
        <ShellIncomingCalls shell={shell} />
        <div className="flex min-h-0 min-w-0 flex-1 flex-col">
          <TopChrome />
          <div className="flex min-h-0 flex-1">
            <ShellSidebar shell={shell} lists={shell.lists} botWorking={botWorking} />
            <ShellContentFrame>
              <RouteErrorBoundary route={shell.router.route}>
                <ConversationErrorBanner text={conversationErrorText(shell)} />
                <Suspense fallback={null}>
                  <RenderProp render={() => renderRoutePage(shell)} />
                </Suspense>
              </RouteErrorBoundary>
              <ShellVoiceCall shell={shell} />
            </ShellContentFrame>
            <ShellDeskPanel shell={shell} />
          </div>
        </div>
      </div>
      <ShellDialogs shell={shell} />
      <ShellJoinDialog shell={shell} />
      <UpdateNotice />
      <ShellProfileEditor shell={shell} />
      <ShellGateScreen shell={shell} />
      <BootDebugOverlay />
      <ShellSettingsOverlay shell={shell} />
    </AppFrame>
  );
}
