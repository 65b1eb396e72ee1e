// The page's root: the query client, the appearance, the crash boundary, and one shell per
// community epoch (a community switch discards the whole shell and mounts a fresh one).
import { QueryClientProvider } from "@tanstack/react-query";
import { ShellErrorBoundary } from "../platform/ShellErrorBoundary";
import { AppShell } from "./AppShell";
import { AppearanceApplier } from "../shell/appearance";
import { CommunitySwitchProvider } from "./communitySwitch";
import { appQueryClient } from "../shell/queryClient";

export const SHELL_CRASH_TITLE = "The shell crashed. Reload to recover — switching communities should not leave a blank gradient.";

export function AppRoot() {
  return (
    <QueryClientProvider client={appQueryClient}>
      <AppearanceApplier>
        <ShellErrorBoundary fallbackTitle={SHELL_CRASH_TITLE}>
          <CommunitySwitchProvider queryClient={appQueryClient}>
            {({ requestCommunitySwitch, shellEpoch, reportCommunityWorkspaceReady }) => (
              <AppShell
                key={shellEpoch}
                onRequestCommunitySwitch={requestCommunitySwitch}
                onCommunityWorkspaceReady={reportCommunityWorkspaceReady}
              />
            )}
          </CommunitySwitchProvider>
        </ShellErrorBoundary>
      </AppearanceApplier>
    </QueryClientProvider>
  );
}
