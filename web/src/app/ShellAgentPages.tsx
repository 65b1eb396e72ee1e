// The built-in agent's conversation in the shell: in its channel route (connected, or on a remote
// tenant) and on its bot page; and the bot profile editor the shell opens over everything.
import type { ReactNode } from "react";
import { AgentHeaderActions } from "../agents/chat/AgentHeaderActions";
import { isRemoteTenant } from "../platform/serviceConfig";
import { isBuiltinAgentBotId, LEGACY_GROK_BOT_ID } from "../chat/agentIdentity";
import { BuiltinAgentPage } from "./agentPage/BuiltinAgentPage";
import { builtinAgentDisplayName } from "./agentPage/builtinAgent";
import { botProfileEntryFor, ShellBotProfileEditor } from "./agentPage/ShellBotProfileEditor";
import type { Shell } from "./shell";
import { authorLabelFor, ownLabelFor } from "./shellLabels";

/** The route is the built-in agent's bot page. */
export function isBuiltinBotPage(shell: Pick<Shell, "router">): boolean {
  const { route } = shell.router;
  return route.view === "bot" && isBuiltinAgentBotId(route.botId ?? "");
}

/** The built-in agent's channel route while connected or on a remote tenant, or its bot page. */
export function showsBuiltinAgentConversation(shell: Pick<Shell, "router" | "conversationKind" | "connected" | "tenantUrl">): boolean {
  if (shell.router.route.view === "channel") return shell.conversationKind === "builtin-agent" && (shell.connected || isRemoteTenant(shell.tenantUrl));
  return isBuiltinBotPage(shell);
}

/** The call and computer buttons of the built-in agent's header, on the shell's two flags. */
export function ShellAgentHeaderActions({ state }: { state: Shell["state"] }): ReactNode {
  return (
    <AgentHeaderActions
      callOpen={state.callOpen}
      onToggleCall={() => state.setCallOpen((open) => !open)}
      computerOpen={state.computerOpen}
      onToggleComputer={() => state.setComputerOpen((open) => !open)}
    />
  );
}

export function ShellBuiltinAgentPage({ shell }: { shell: Shell }): ReactNode {
  const { conversations, relay, state, routeChannel } = shell;
  const ownKey = relay.publicKey;
  const ownLabel = ownLabelFor(ownKey, (key) => authorLabelFor(key, (k) => conversations.resolveAuthorLabel(k, ownKey)), shell.settings.profile.displayName);
  return (
    <BuiltinAgentPage
      conversations={conversations}
      relay={relay}
      routeChannel={shell.router.route.view === "channel" ? routeChannel : null}
      tenantUrl={shell.tenantUrl}
      sessionKey={shell.sessionKey}
      displayName={builtinAgentDisplayName(shell.directoryBots.data)}
      agentWorking={shell.agentWorking}
      harnessBusy={shell.desk.harnessBusy}
      headerActions={<ShellAgentHeaderActions state={state} />}
      ownLabel={ownLabel}
      agentCreation={shell.presenter.presenter}
      onOpenProfile={() => shell.actions.openBotProfile(LEGACY_GROK_BOT_ID)}
      onWritten={state.bumpRefresh}
    />
  );
}

export function ShellProfileEditor({ shell }: { shell: Shell }): ReactNode {
  const { state, lists, conversations } = shell;
  if (state.profileBotId === null) return null;
  return (
    <ShellBotProfileEditor
      entry={botProfileEntryFor(state.profileBotId, lists.bots, conversations.allEntries, shell.presenter.presenter.bots)}
      memberKey={shell.relay.publicKey}
      tenantUrl={shell.tenantUrl}
      onClose={() => state.setProfileBotId(null)}
      onSaved={state.bumpRefresh}
    />
  );
}
