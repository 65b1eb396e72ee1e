// The screen the membership gate puts over the whole window, and the join dialog outside the gate.
import type { ReactNode } from "react";
import {
  CommunitySwitchOverlay,
  JoinCommunityDialog,
  MembershipErrorScreen,
  PreviewIdentityRequiredScreen,
  type GateScreen as GateScreenName,
} from "../directory/membership";
import type { Shell } from "./shell";

export const DIRECTORY_FAILED_TEXT = "Directory request failed";

const reload = () => window.location.reload();

function errorMessage(error: unknown): string | null {
  if (error instanceof Error) return error.message;
  return typeof error === "string" && error !== "" ? error : null;
}

function JoinDialog({ shell }: { shell: Shell }) {
  const { transition, gate, relay } = shell;
  return (
    <JoinCommunityDialog
      pubkey={relay.publicKey ?? ""}
      initialCode={transition.joinLink.code ?? ""}
      initialHost={transition.joinLink.host ?? ""}
      dismissible={!gate.inviteRequired}
      onComplete={transition.completeJoin}
      onDismiss={transition.dismissJoin}
    />
  );
}

const SCREENS: Record<GateScreenName, (shell: Shell) => ReactNode> = {
  loading: (shell) => (
    <CommunitySwitchOverlay
      communityHost={shell.config?.kavelPublicHost ?? ""}
      reconnecting={shell.transition.switchPending}
      timedOut={shell.transition.timedOut}
      onRetry={shell.transition.retry}
      onReload={reload}
    />
  ),
  "preview-identity-required": (shell) => (
    <PreviewIdentityRequiredScreen
      communityHost={shell.config?.kavelPublicHost ?? ""}
      message={shell.relay.identityError}
      onRetry={reload}
    />
  ),
  "invite-redeem": (shell) => <JoinDialog shell={shell} />,
  "directory-error": (shell) => (
    <MembershipErrorScreen
      communityHost={shell.config?.kavelPublicHost ?? ""}
      message={errorMessage(shell.membership.error) || DIRECTORY_FAILED_TEXT}
      onRetry={shell.membership.refetch}
      onJoinWithInvite={() => {
        shell.transition.setExplicitJoin(true);
        shell.router.navigate("join");
      }}
    />
  ),
};

/** The gate's screen, when there is one. */
export function ShellGateScreen({ shell }: { shell: Shell }) {
  const screen = shell.gate.screen;
  return screen ? SCREENS[screen](shell) : null;
}

/** The join dialog over the shell: a member who opened a join link, outside the gate. */
export function ShellJoinDialog({ shell }: { shell: Shell }) {
  const { gate, relay } = shell;
  if (!gate.joinWanted || !relay.publicKey || gate.blocking) return null;
  return <JoinDialog shell={shell} />;
}
