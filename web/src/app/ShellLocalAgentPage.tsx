// The built-in agent's session on a community on this computer while its relay is down: the chat
// runs on the desk's harness instead, each task sent there as a turn with the member's role.
import { useMemo, type ReactNode } from "react";
import type { AgentSendHandler } from "../agents/chat/usePanelSend";
import type { Harness } from "../agents/useHarness";
import { buildMessageContent } from "../chat/tags";
import { BotChatScreen } from "../agents/chat/BotChatScreen";
import { LEGACY_GROK_BOT_ID } from "../chat/agentIdentity";
import { ShellAgentHeaderActions } from "./ShellAgentPages";
import type { Shell } from "./shell";
import { authorLabelFor, ownLabelFor } from "./shellLabels";

/** A task for the harness: the text with its attachments as one message content, sent with the role. */
export function harnessTaskSender(sendTurn: Harness["sendTurn"], role: string): AgentSendHandler {
  return (text, attachments) => sendTurn(buildMessageContent(text, attachments ?? []).content, role);
}

export function ShellLocalAgentPage({ shell }: { shell: Shell }): ReactNode {
  const { conversations, relay, state } = shell;
  const { harness } = shell.desk;
  const { sendTurn } = harness;
  const role = shell.effectiveRole;
  const onSend = useMemo(() => harnessTaskSender(sendTurn, role), [sendTurn, role]);
  const ownKey = relay.publicKey;
  const ownLabel = ownLabelFor(ownKey, (key) => authorLabelFor(key, (k) => conversations.resolveAuthorLabel(k, ownKey)), shell.settings.profile.displayName);
  return (
    <BotChatScreen
      activeBot={harness.activeBot}
      botsLoading={harness.botsLoading}
      sending={harness.sending}
      sendError={harness.sendError}
      computerWorking={harness.computerState === "working"}
      headerActions={<ShellAgentHeaderActions state={state} />}
      tenantUrl={shell.tenantUrl}
      selfLabel={ownLabel}
      onSend={onSend}
      onTitleClick={() => shell.actions.openBotProfile(LEGACY_GROK_BOT_ID)}
    />
  );
}
