// The "messagesNew" and "botsNew" routes: the new-message and new-bot screens with the shell's
// roster, bots and actions.
import { isRemoteTenant } from "../platform/serviceConfig";
import type { Shell } from "./shell";
import { InviteNewUserDialog } from "../directory/InviteNewUserDialog";
import { NewBotScreen, type HostBotActions } from "../shell/dialogs/NewBotScreen";
import { NewMessageScreen } from "../shell/dialogs/NewMessageScreen";

const NO_MEMBERS: never[] = [];

/** The role the new-message screen goes by: the member's, else none remotely and "builder" locally. */
export function newMessageRole(memberRole: string | null | undefined, tenantUrl: string): string | null {
  const role = memberRole?.trim();
  if (role) return role;
  return isRemoteTenant(tenantUrl) ? null : "builder";
}

export function ShellNewMessagePage({ shell }: { shell: Shell }) {
  const { relay, roster, actions } = shell;
  return (
    <NewMessageScreen
      onOpenThread={actions.openThread}
      rosterMembers={roster.data ?? NO_MEMBERS}
      ownKey={relay.publicKey}
      userProfiles={relay.userProfiles}
      memberRole={newMessageRole(shell.member?.appRole, shell.tenantUrl)}
      inviteKey={relay.publicKey}
      inviteDialog={InviteNewUserDialog}
    />
  );
}

export function ShellNewBotPage({ shell }: { shell: Shell }) {
  const { actions, state, router, presenter } = shell;
  const { createBot } = presenter.presenter;
  const hostBots: HostBotActions | undefined =
    (shell.config?.presenterHttpUrl ?? "") === ""
      ? undefined
      : {
          create: async (name) => (await createBot(name)).id,
          open: (id) => {
            router.navigate("bot", { botId: id });
            actions.openBotProfile(id);
          },
        };
  return (
    <NewBotScreen
      botEntries={shell.lists.bots}
      onOpenBot={(id) => {
        actions.openBotEntry(id);
        actions.openBotProfile(id);
      }}
      onBotCreated={state.bumpRefresh}
      hostBots={hostBots}
    />
  );
}
