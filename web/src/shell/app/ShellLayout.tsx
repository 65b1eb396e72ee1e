// The shell's layout: the frame, the title bar, the sidebar beside the content (the route's page
// under its error boundary, the conversation error above it), then what stands over it all.
import { Suspense } from "react";
import { RenderProp, RouteErrorBoundary } from "../../agents/RouteErrorBoundary";
import { UpdateNotice } from "../../directory/UpdateNotice";
import { AppFrame, ShellContentFrame } from "../../platform/AppFrame";
import { TopChrome } from "../../platform/AppTopChrome";
import { BootDebugOverlay } from "../BootDebugOverlay";
import { ShellGateScreen, ShellJoinDialog } from "./GateScreen";
import { ShellProfileEditor } from "./ShellAgentPages";
import { ShellSettingsOverlay } from "./ShellSettingsOverlay";
import { ShellSidebar } from "./ShellSidebar";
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

export interface ShellLayoutProps {
  shell: Shell;
  botWorking?: boolean;
}

export function ShellLayout({ shell, botWorking }: ShellLayoutProps) {
  return (
    <AppFrame>
      <div className="flex min-h-0 flex-1">
        <div className="flex min-h-0 min-w-0 flex-1 flex-col">
          <TopChrome />
          <div className="flex min-h-0 flex-1">
            <ShellSidebar shell={shell} lists={shell.lists} botWorking={botWorking} />
            <ShellContentFrame>
              <RouteErrorBoundary route={shell.router.route}>
                <ConversationErrorBanner text={shell.state.conversationError} />
                <Suspense fallback={null}>
                  <RenderProp render={() => renderRoutePage(shell)} />
                </Suspense>
              </RouteErrorBoundary>
            </ShellContentFrame>
          </div>
        </div>
      </div>
      <ShellJoinDialog shell={shell} />
      <UpdateNotice />
      <ShellProfileEditor shell={shell} />
      <ShellGateScreen shell={shell} />
      <BootDebugOverlay />
      <ShellSettingsOverlay shell={shell} />
    </AppFrame>
  );
}
