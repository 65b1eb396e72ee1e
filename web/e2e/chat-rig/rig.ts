// What a chat rig screen receives: the live model of the active community (the result of
// `useCommunityRelay`) and the community it belongs to. A screen is one file under ./screens whose
// default export takes these props; `?screen=<file name>` picks it.
import { createContext, useCallback, useContext } from "react";
import { findOwnReaction, type ChatRow } from "../../src/chat/chatRows";
import type { MediaAttachment } from "../../src/chat/events";
import type { CommunityRelay } from "../../src/chat/relayModel";
import { buildMessageContent, replyTags } from "../../src/chat/tags";
import type { ComposerReplyTarget } from "../../src/shell/composer/pendingMessage";

export interface ChatRigScreenProps {
  relay: CommunityRelay;
  /** The tenant URL the model was made for. */
  tenantUrl: string;
  /** Makes another registered community the active one (the rig mounts its model afresh, as the shell does). */
  switchCommunity(hostOrigin: string): void;
}

export const ChatRigContext = createContext<ChatRigScreenProps | null>(null);

/** The rig's props from anywhere inside a screen. */
export function useChatRig(): ChatRigScreenProps {
  const value = useContext(ChatRigContext);
  if (!value) throw new Error("useChatRig outside the chat rig");
  return value;
}

/** The model's state as plain JSON (maps become objects, sets arrays), for browser tests to read. */
export function plainRelayState(relay: CommunityRelay): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(relay)) {
    if (typeof value === "function") continue;
    if (value instanceof Map) {
      out[key] = Object.fromEntries([...value].map(([k, v]) => [k, v instanceof Set ? [...v] : v]));
    } else if (value instanceof Set) {
      out[key] = [...value];
    } else {
      out[key] = value;
    }
  }
  return out;
}

/**
 * A screen's send and react on the model's active channel, as the shell does them: the message
 * with its files' lines, reply tags and "imeta" tags; a second reaction with the same emoji
 * withdraws the first.
 */
export function useActiveChannelActions(relay: CommunityRelay) {
  const active = relay.activeChannelId;
  const self = relay.publicKey;
  const { reactions, sendReaction, deleteReaction, sendMessageToChannel } = relay;
  const send = useCallback(
    (text: string, attachments?: MediaAttachment[], reply?: ComposerReplyTarget) => {
      if (!active) return Promise.reject(new Error("no channel"));
      const { content, mediaTags = [] } = buildMessageContent(text, attachments ?? []);
      const tags = [...(reply ? replyTags(reply) : []), ...mediaTags];
      return sendMessageToChannel(active, content, tags.length ? tags : undefined);
    },
    [active, sendMessageToChannel],
  );
  // The channel screen takes the toggle back and shows the failure when the relay refuses it.
  const onReact = useCallback(
    (row: ChatRow, emoji: string): Promise<unknown> => {
      if (!active) return Promise.reject(new Error("no channel"));
      const own = findOwnReaction(reactions, row.id, self, emoji);
      return own ? deleteReaction(active, own.id) : sendReaction(active, row.id, row.authorId, emoji);
    },
    [active, reactions, self, sendReaction, deleteReaction],
  );
  return { send, onReact };
}
