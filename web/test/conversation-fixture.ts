// The relay state the conversation model reads, empty and connected unless told otherwise, for
// the tests of the conversation model and of sending.
import type { ConversationRelayState } from "../src/chat/conversations";

export function conversationRelayState(publicKey: string, over: Partial<ConversationRelayState> = {}): ConversationRelayState {
  return {
    connectionState: "connected",
    publicKey,
    channels: [],
    channelMembers: new Map(),
    activeChannelId: null,
    messages: [],
    messagesByChannel: new Map(),
    reactions: [],
    reactionsByChannel: new Map(),
    transcriptReadyChannelIds: new Set(),
    userProfiles: new Map(),
    ...over,
  };
}
