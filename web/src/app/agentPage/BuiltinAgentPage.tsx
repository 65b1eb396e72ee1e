// The built-in agent's conversation as the shell shows it, in the agent's channel route or on its
// bot page: the turns of its relay conversation, reactions and sends on "zezi-voz", the agent's
// working state, the agent's answer as it streams, and the call and computer buttons.
import { useCallback, useMemo, type ReactNode } from "react";
import { createAgentsFromText } from "../../agents/agentRequests";
import { BuiltinAgentConversation } from "../../agents/chat/AgentConversation";
import type { ChatRow } from "../../chat/chatRows";
import type { AgentWorkingState } from "../../chat/useAgentWorkingState";
import type { Conversations } from "../../chat/useConversations";
import { assertConversationSelected } from "../../chat/conversationSend";
import type { MediaAttachment } from "../../chat/events";
import { replyTags } from "../../chat/tags";
import { BUILTIN_AGENT_PUBKEYS, LEGACY_GROK_BOT_ID } from "../../chat/agentIdentity";
import { useAgentStream } from "../../chat/agentStream";
import { agentTurnsFromMessages } from "../../agents/bots/agentTurns";
import type { ComposerReplyTarget } from "../../shell/composer/pendingMessage";

/** What the presenter offers to make the agents a message asks for. */
export interface AgentCreation {
  createAgentsFromRequest(text: string): Promise<boolean>;
  createBot(name: string): Promise<unknown>;
}

export interface BuiltinAgentSendDeps {
  /** The route channel in the agent's session; null on its bot page. */
  routeChannel: string | null;
  startWorking: AgentWorkingState["startWorking"];
  onSendError: AgentWorkingState["onSendError"];
  agentCreation?: AgentCreation | null;
  sendChannelMessage: Conversations["sendChannelMessage"];
  onWritten: () => void;
}

/**
 * A turn to the built-in agent, typed or spoken: the agent marked as working, the agents the text
 * asks for made, the text sent to its conversation; a failure is told to the working state.
 */
export async function sendToBuiltinAgent(deps: BuiltinAgentSendDeps, text: string, attachments?: MediaAttachment[], reply?: ComposerReplyTarget): Promise<void> {
  try {
    assertConversationSelected(deps.routeChannel ?? LEGACY_GROK_BOT_ID);
    deps.startWorking();
    if (deps.agentCreation) await createAgentsFromText(text, deps.agentCreation.createAgentsFromRequest, deps.agentCreation.createBot);
    await deps.sendChannelMessage(LEGACY_GROK_BOT_ID, text, attachments ?? [], reply ? replyTags(reply) : []);
  } catch (error) {
    deps.onSendError();
    throw error;
  }
  deps.onWritten();
}

export interface BuiltinAgentPageProps {
  conversations: Pick<Conversations, "getChannelMessages" | "getChannelReactions" | "sendChannelMessage" | "toggleChannelReaction" | "resolveAuthorLabel" | "resolveRelayChannelId">;
  relay: { connectionState: string; messagesLoading: boolean; publicKey: string | null };
  /** The route channel in the agent's session; null on its bot page. */
  routeChannel: string | null;
  tenantUrl: string;
  /** The community session ("<own key>::<host>") whose live agent stream is shown. */
  sessionKey: string | null;
  displayName: string;
  agentWorking: Pick<AgentWorkingState, "botWorking" | "startWorking" | "onSendError">;
  harnessBusy: boolean;
  /** The call and computer buttons of the header. */
  headerActions: ReactNode;
  /** Without it no agents are made from a message. */
  agentCreation?: AgentCreation | null;
  ownLabel: string;
  /** Opens the profile editor of the agent ("zezi-voz"). */
  onOpenProfile: () => void;
  /** After a send went out: the shell refreshes its lists. */
  onWritten: () => void;
}

export function BuiltinAgentPage({
  conversations,
  relay,
  routeChannel,
  tenantUrl,
  sessionKey,
  displayName,
  agentWorking,
  harnessBusy,
  headerActions,
  agentCreation,
  ownLabel,
  onOpenProfile,
  onWritten,
}: BuiltinAgentPageProps) {
  const connected = relay.connectionState === "connected";
  const ownKey = relay.publicKey;
  const messages = conversations.getChannelMessages(routeChannel ?? LEGACY_GROK_BOT_ID);
  const reactions = conversations.getChannelReactions(LEGACY_GROK_BOT_ID);
  const { resolveAuthorLabel, sendChannelMessage, toggleChannelReaction } = conversations;
  const turns = useMemo(() => agentTurnsFromMessages(messages, ownKey, BUILTIN_AGENT_PUBKEYS, (key) => resolveAuthorLabel(key, ownKey)), [messages, ownKey, resolveAuthorLabel]);
  const { startWorking, onSendError } = agentWorking;
  const stream = useAgentStream();
  const relayChannelId = conversations.resolveRelayChannelId(routeChannel ?? LEGACY_GROK_BOT_ID);
  const liveStream = useMemo(() => ({ stream, channelId: relayChannelId, sessionKey }), [stream, relayChannelId, sessionKey]);

  const send = useCallback(
    (text: string, attachments?: MediaAttachment[], reply?: ComposerReplyTarget) =>
      sendToBuiltinAgent({ routeChannel, startWorking, onSendError, agentCreation, sendChannelMessage, onWritten }, text, attachments, reply),
    [routeChannel, startWorking, onSendError, agentCreation, sendChannelMessage, onWritten],
  );
  // The panel takes a refused reaction back and shows the refusal.
  const react = useCallback(
    (row: ChatRow, emoji: string) => toggleChannelReaction(LEGACY_GROK_BOT_ID, { id: row.id, ...(row.authorId ? { pubkey: row.authorId } : {}) }, emoji),
    [toggleChannelReaction],
  );

  return (
    <BuiltinAgentConversation
      displayName={displayName}
      turns={turns}
      loading={relay.messagesLoading}
      connected={connected}
      canSend={connected}
      working={agentWorking.botWorking || harnessBusy}
      headerActions={headerActions}
      tenantUrl={tenantUrl}
      ownLabel={ownLabel}
      reactionEvents={reactions}
      ownAuthorId={ownKey}
      onSend={send}
      onReact={react}
      onTitleClick={onOpenProfile}
      liveStream={liveStream}
    />
  );
}
