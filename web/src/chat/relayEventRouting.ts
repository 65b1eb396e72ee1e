// What a relay event tells the client's owner, once its shape and signature were checked: each
// kind the chat knows becomes calls of the owner's handlers (a channel record and its members, a
// membership, a message, a reaction, an edit, a deletion, a profile, a presence, an agent token).

import {
  KIND_AGENT_TOKEN,
  KIND_CHAT_MESSAGE,
  KIND_DELETION,
  KIND_GROUP_CREATED,
  KIND_GROUP_MEMBER_ADDED,
  KIND_GROUP_MEMBERS,
  KIND_GROUP_METADATA,
  KIND_MEMBERSHIP_NOTICE,
  KIND_MESSAGE_EDIT,
  KIND_PRESENCE,
  KIND_PRESENCE_SNAPSHOT,
  KIND_PROFILE,
  KIND_REACTION,
  channelFromCreateEvent,
  channelFromMetadataEvent,
  memberKeysFromTags,
  messageFromEvent,
  presenceFromEvent,
  reactionFromEvent,
  tagValue,
  type RelayEvent,
} from "./events";
import { SUB_PRESENCE_SNAPSHOT, type Emit } from "./relayProtocol";

/** Where a verified event's news goes: the handlers, and the metadata request of a channel it names. */
export interface EventRoute {
  emit: Emit;
  subscribeChannelMetadata(channelId: string): void;
}

/** Reports the event of this subscription to the owner; a kind the chat does not know says nothing. */
export function routeVerifiedEvent(subscriptionId: string, event: RelayEvent, route: EventRoute): void {
  const { kind, tags } = event;
  const { emit } = route;

  if (kind === KIND_GROUP_METADATA) {
    const channel = channelFromMetadataEvent(event);
    if (channel) {
      emit("onChannel", channel);
      for (const key of memberKeysFromTags(event)) emit("onMember", channel.id, key);
    }
  }
  if (kind === KIND_GROUP_CREATED) {
    const channel = channelFromCreateEvent(event);
    if (channel) emit("onChannel", channel);
  }
  if (kind === KIND_GROUP_MEMBERS) {
    const channelId = tagValue(tags, "d") ?? tagValue(tags, "h");
    if (channelId !== undefined) {
      for (const key of memberKeysFromTags(event)) emit("onMember", channelId, key);
    }
  }
  if (kind === KIND_GROUP_MEMBER_ADDED || kind === KIND_MEMBERSHIP_NOTICE) {
    const channelId = tagValue(tags, "h") ?? tagValue(tags, "d");
    const key = tagValue(tags, "p")?.toLowerCase();
    if (channelId !== undefined && key !== undefined) emit("onMember", channelId, key);
    if (key !== undefined) emit("onCommunityMember", key);
    if (kind === KIND_MEMBERSHIP_NOTICE && channelId !== undefined) route.subscribeChannelMetadata(channelId);
  }
  if (kind === KIND_PROFILE) emit("onProfile", event.pubkey.toLowerCase(), event.content);
  if (kind === KIND_PRESENCE || kind === KIND_PRESENCE_SNAPSHOT) {
    const trusted = kind === KIND_PRESENCE_SNAPSHOT || subscriptionId === SUB_PRESENCE_SNAPSHOT;
    const presence = presenceFromEvent(event, trusted);
    if (presence) emit("onPresence", presence);
  }
  if (kind === KIND_AGENT_TOKEN) {
    const channelId = tagValue(tags, "h");
    if (channelId !== undefined && event.content) {
      emit("onAgentToken", {
        agentPubkey: event.pubkey,
        channelId,
        authorLabel: tagValue(tags, "author") ?? "Agent",
        token: event.content,
      });
    }
  }
  if (kind === KIND_CHAT_MESSAGE) {
    const message = messageFromEvent(event);
    if (message) {
      emit("onMember", message.channelId, event.pubkey.toLowerCase());
      route.subscribeChannelMetadata(message.channelId);
      emit("onMessage", message);
    }
  }
  if (kind === KIND_REACTION) {
    const reaction = reactionFromEvent(event);
    if (reaction) emit("onReaction", reaction);
  }
  if (kind === KIND_MESSAGE_EDIT) {
    const channelId = tagValue(tags, "h");
    const targetId = tagValue(tags, "e");
    if (channelId !== undefined && targetId !== undefined) {
      emit("onMessageEdit", {
        id: event.id,
        pubkey: event.pubkey,
        channelId,
        targetId,
        content: event.content,
        createdAt: event.created_at,
      });
    }
  }
  if (kind === KIND_DELETION) {
    const target = tagValue(tags, "e");
    if (target !== undefined) {
      emit("onReactionDeleted", target, tagValue(tags, "h"), event.pubkey.toLowerCase());
    }
  }
}
