// Publishing on the chat connection: each chat action is an event signed with the member's key,
// sent, and done once the relay's OK for it came (a refusal fails with the relay's message). The
// open-DM request reads the channel it was given from its OK.

import type { SignedEvent } from "../platform/identity";
import {
  KIND_CHAT_MESSAGE,
  KIND_DELETION,
  KIND_GROUP_CREATED,
  KIND_GROUP_MEMBER_ADDED,
  KIND_GROUP_MEMBER_REMOVED,
  KIND_OPEN_DM_REQUEST,
  KIND_PRESENCE,
  KIND_PROFILE,
  KIND_REACTION,
  type ChannelVisibility,
} from "./events";
import type { RelayConnection } from "./relayConnection";
import { NO_DM_CHANNEL, failureText, type DmChannelFinder, type RelaySigner } from "./relayProtocol";
import { createChannelTags, memberTags } from "./tags";

const DUPLICATE_OPEN_DM = /duplicate:\s*already processed/i;
const UUID = /[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}/i;

/** The channel an open-DM OK message names, or nothing. */
export function channelIdFromOkMessage(message: string): string | undefined {
  let rest = message.trim();
  if (rest.startsWith("response:")) rest = rest.slice("response:".length).trim();
  try {
    const parsed: unknown = JSON.parse(rest);
    if (typeof parsed === "object" && parsed !== null && !Array.isArray(parsed)) {
      const record = parsed as Record<string, unknown>;
      const value = record.channel_id ?? record.channelId;
      if (typeof value === "string" && UUID.test(value)) return value;
    }
  } catch {
    // Not JSON: look for the id in the text.
  }
  return UUID.exec(rest)?.[0];
}

/** The part of the connection publishing needs: sending a frame and waiting for an event's OK. */
type EventLink = Pick<RelayConnection, "send" | "waitForOk">;

export class RelayPublisher {
  constructor(
    private readonly link: EventLink,
    private readonly signEvent: RelaySigner,
  ) {}

  private async signAndPublish(kind: number, content: string, tags: string[][], label: string): Promise<SignedEvent> {
    const event = await this.signEvent({ kind, content, tags });
    await this.publishEventWithOk(event, label);
    return event;
  }

  /** Publishes this member's presence and waits for the OK. */
  publishPresence(status: string): Promise<SignedEvent> {
    return this.signAndPublish(KIND_PRESENCE, status, [["status", status]], "presence");
  }

  /** Publishes the profile record as a profile event and waits for the OK. */
  publishProfile(profile: Record<string, unknown>): Promise<SignedEvent> {
    return this.signAndPublish(KIND_PROFILE, JSON.stringify(profile), [], "event");
  }

  /** Sends a signed event and waits for the OK; gives the OK's message. */
  publishEventWithOk(event: SignedEvent, label: string): Promise<string> {
    try {
      this.link.send(["EVENT", event]);
    } catch (error) {
      return Promise.reject(error);
    }
    return this.link.waitForOk(event.id, label);
  }

  /** Sends a signed event without waiting for the relay. */
  publishEventFireAndForget(event: SignedEvent): void {
    this.link.send(["EVENT", event]);
  }

  createChannel(id: string, name: string, about?: string, visibility: ChannelVisibility = "open"): Promise<SignedEvent> {
    return this.signAndPublish(KIND_GROUP_CREATED, "", createChannelTags(id, name, about, visibility), "event");
  }

  joinChannel(id: string, pubkey: string, role = "member"): Promise<SignedEvent> {
    return this.signAndPublish(KIND_GROUP_MEMBER_ADDED, "", memberTags(id, pubkey, role), "event");
  }

  leaveChannel(id: string, pubkey: string): Promise<SignedEvent> {
    const tags = [
      ["h", id],
      ["p", pubkey.toLowerCase()],
    ];
    return this.signAndPublish(KIND_GROUP_MEMBER_REMOVED, "", tags, "event");
  }

  /** Publishes a chat message; completes once the relay has stored it. */
  sendMessage(channelId: string, content: string, extraTags: string[][] = []): Promise<SignedEvent> {
    return this.signAndPublish(KIND_CHAT_MESSAGE, content, [["h", channelId], ...extraTags], "event");
  }

  /** Publishes a reaction ("+" is the like); completes once the relay has stored it. */
  sendReaction(channelId: string, targetId: string, extraTags: string[][] = [], content = "+"): Promise<SignedEvent> {
    const tags = [["e", targetId], ["h", channelId], ["k", String(KIND_CHAT_MESSAGE)], ...extraTags];
    return this.signAndPublish(KIND_REACTION, content, tags, "event");
  }

  /** Publishes the deletion of one's own event; completes once the relay has taken it. */
  deleteEvent(eventId: string, channelId?: string): Promise<SignedEvent> {
    const tags = [["e", eventId]];
    if (channelId) tags.push(["h", channelId]);
    return this.signAndPublish(KIND_DELETION, "", tags, "event");
  }

  /**
   * Asks the relay for the direct channel with a peer and gives its id. When the relay has
   * processed the same request already, the finder names the channel that exists.
   */
  async openDm(pubkey: string, findExisting?: DmChannelFinder): Promise<string> {
    const event = await this.signEvent({ kind: KIND_OPEN_DM_REQUEST, content: "", tags: [["p", pubkey.toLowerCase()]] });
    let message: string;
    try {
      message = await this.publishEventWithOk(event, "open_dm");
    } catch (error) {
      if (findExisting && DUPLICATE_OPEN_DM.test(failureText(error))) {
        const existing = await findExisting();
        if (existing) return existing;
      }
      throw error;
    }
    const channelId = channelIdFromOkMessage(message);
    if (channelId === undefined) throw new Error(message || NO_DM_CHANNEL);
    return channelId;
  }
}
