// The vocabulary the page shares with the community relay: the event kinds it reads and writes, the
// records events turn into, and the shape check every incoming event passes before its id and
// signature are verified. Channels are relay groups addressed by an "h" tag (a "d" tag on the
// relay's own metadata events); direct messages are private two-member groups.

import * as v from "valibot";
import { parseJson } from "../platform/jsonValue";
import type { SignedEvent } from "../platform/identity";

export const KIND_PROFILE = 0;
export const KIND_DELETION = 5;
export const KIND_REACTION = 7;
export const KIND_CHAT_MESSAGE = 9;
export const KIND_GROUP_MEMBER_ADDED = 9000;
export const KIND_GROUP_MEMBER_REMOVED = 9001;
export const KIND_GROUP_CREATED = 9007;
export const KIND_PRESENCE = 20001;
export const KIND_AGENT_TOKEN = 20009;
export const KIND_RELAY_LOGIN = 22242;
export const KIND_MEDIA_AUTHORIZATION = 24242;
export const KIND_GROUP_METADATA = 39000;
export const KIND_GROUP_MEMBERS = 39002;
export const KIND_MESSAGE_EDIT = 40003;
export const KIND_PRESENCE_SNAPSHOT = 40902;
export const KIND_OPEN_DM_REQUEST = 41010;
export const KIND_MEMBERSHIP_NOTICE = 44100;

/** An event as it travels on the relay connection: exactly the seven NIP-01 fields. */
export type RelayEvent = SignedEvent;

export type ChannelVisibility = "open" | "private";
export type ChannelType = "group" | "dm";
export type PresenceStatus = "online" | "away" | "offline";

export interface RelayChannel {
  id: string;
  name: string;
  about?: string;
  visibility?: ChannelVisibility;
  channelType?: ChannelType;
  /** The key that signed the channel's creation (9007), lower case, once seen: the one fact of who made it. */
  createdBy?: string;
}

export interface RelayMessage {
  id: string;
  channelId: string;
  pubkey: string;
  content: string;
  /** Seconds, from the event's `created_at`. */
  createdAt: number;
  tags: string[][];
  /** Set only on the stand-in for a message that could not be read. */
  unreadable?: true;
}

export interface RelayReaction {
  id: string;
  channelId: string;
  pubkey: string;
  /** The emoji; "+" (the like) when the event's content is empty. */
  content: string;
  createdAt: number;
  targetEventId: string;
}

export interface MessageEdit {
  id: string;
  pubkey: string;
  channelId: string;
  targetId: string;
  content: string;
  createdAt: number;
}

export interface AgentToken {
  agentPubkey: string;
  channelId: string;
  authorLabel: string;
  token: string;
}

export interface Presence {
  /** Lower case. */
  pubkey: string;
  status: PresenceStatus;
}

export interface MediaAttachment {
  url: string;
  /** 64 hexadecimal digits, or empty when unknown. */
  sha256: string;
  type: string;
  /** Bytes; 0 when unknown. */
  size: number;
  filename?: string;
  /** As the uploader wrote it, e.g. "640x480". */
  dim?: string;
}

/** What stands in for a chat message whose event could not be read, so its place is kept. */
export interface UnreadablePlaceholder {
  id: string;
  channelId: string;
  createdAt: number;
}

export type RelayEventCheck =
  | { accepted: true; event: RelayEvent }
  | { accepted: false; placeholder?: UnreadablePlaceholder };

type Tags = ReadonlyArray<ReadonlyArray<string>>;

/** The second element of the first tag of that name whose second element is non-empty. */
export function tagValue(tags: Tags, name: string): string | undefined {
  for (const tag of tags) {
    if (tag[0] === name && tag[1]) return tag[1];
  }
  return undefined;
}

/** The non-empty second elements of all tags of that name, in order. */
export function tagValues(tags: Tags, name: string): string[] {
  const values: string[] = [];
  for (const tag of tags) {
    if (tag[0] === name && tag[1]) values.push(tag[1]);
  }
  return values;
}

/** A tag of that name standing alone or set to "true" or "1" (any case, blanks ignored). */
export function hasFlagTag(tags: Tags, name: string): boolean {
  return tags.some((tag) => {
    if (tag[0] !== name) return false;
    const value = (tag[1] ?? "").trim().toLowerCase();
    return value === "" || value === "true" || value === "1";
  });
}

const HEX_KEY = /^[0-9a-f]{64}$/i;

/** A channel name that marks a direct message: "dm" or a 64-hex public key (any case). */
export function isDmLikeName(name: string | undefined): boolean {
  const trimmed = (name ?? "").trim();
  return trimmed.toLowerCase() === "dm" || HEX_KEY.test(trimmed);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function finiteNumber(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

function isNonBlankText(value: unknown): value is string {
  return typeof value === "string" && value.trim() !== "";
}

/** The channel a raw event names: its first list tag "h" or "d" with a non-blank value, as written. */
function rawChannelId(tags: unknown): string | undefined {
  if (!Array.isArray(tags)) return undefined;
  for (const tag of tags) {
    if (Array.isArray(tag) && (tag[0] === "h" || tag[0] === "d") && isNonBlankText(tag[1])) return tag[1];
  }
  return undefined;
}

/** The stand-in for an unreadable chat message of `channelId`. */
export function unreadablePlaceholder(raw: Record<string, unknown>, channelId: string): UnreadablePlaceholder {
  const createdAt = finiteNumber(raw.created_at) ?? 0;
  const id = isNonBlankText(raw.id) ? raw.id : `unreadable-${channelId}-${createdAt}`;
  return { id, channelId, createdAt };
}

function normalizeTags(tags: unknown): string[][] {
  if (!Array.isArray(tags)) return [];
  const result: string[][] = [];
  for (const tag of tags) {
    if (Array.isArray(tag)) result.push(tag.map((entry) => (typeof entry === "string" ? entry : "")));
  }
  return result;
}

/**
 * The shape check of an event received from the relay. An accepted event has exactly the seven
 * NIP-01 fields; a chat message that cannot be read but names its channel is refused with a
 * placeholder, so the conversation can show that something was there.
 */
export function validateRelayEvent(value: unknown): RelayEventCheck {
  if (!isRecord(value)) return { accepted: false };
  const kind = finiteNumber(value.kind);
  if (kind === undefined) return { accepted: false };
  const content = typeof value.content === "string" ? value.content : undefined;
  const pubkey = typeof value.pubkey === "string" ? value.pubkey.trim() : "";
  if (kind === KIND_CHAT_MESSAGE && (content === undefined || !pubkey || !Array.isArray(value.tags))) {
    const channelId = rawChannelId(value.tags);
    if (channelId === undefined) return { accepted: false };
    return { accepted: false, placeholder: unreadablePlaceholder(value, channelId) };
  }
  if (content === undefined || !pubkey) return { accepted: false };
  const tags = normalizeTags(value.tags);
  const id = typeof value.id === "string" ? value.id.trim() : "";
  if (kind === KIND_CHAT_MESSAGE && !id) return { accepted: false };
  return {
    accepted: true,
    event: {
      id,
      pubkey,
      created_at: finiteNumber(value.created_at) ?? 0,
      kind,
      tags,
      content,
      sig: typeof value.sig === "string" ? value.sig : "",
    },
  };
}

/** True when group tags mark a direct message: a "hidden" flag, a "t" of "dm", or a DM-like name. */
export function looksLikeDmChannel(tags: Tags, name: string | undefined): boolean {
  return hasFlagTag(tags, "hidden") || tagValue(tags, "t")?.toLowerCase() === "dm" || isDmLikeName(name);
}

/** The channel type the tags give, or what the tags and name suggest, or nothing. */
export function channelTypeFromTags(tags: Tags, name: string | undefined): ChannelType | undefined {
  const declared = tagValue(tags, "channel_type") ?? tagValue(tags, "channel-type");
  if (declared === "dm" || declared === "group") return declared;
  return looksLikeDmChannel(tags, name) ? "dm" : undefined;
}

/** "open" or "private" as the tags say, "private" for a "private" or "hidden" flag, else nothing. */
export function visibilityFromTags(tags: Tags): ChannelVisibility | undefined {
  const declared = tagValue(tags, "visibility");
  if (declared === "private" || declared === "open") return declared;
  return hasFlagTag(tags, "private") || hasFlagTag(tags, "hidden") ? "private" : undefined;
}

/** A channel record with only the fields that are known. */
export function channelRecord(
  id: string,
  name: string,
  about: string | undefined,
  visibility: ChannelVisibility | undefined,
  channelType: ChannelType | undefined,
): RelayChannel {
  const channel: RelayChannel = { id, name };
  if (about !== undefined) channel.about = about;
  if (visibility !== undefined) channel.visibility = visibility;
  if (channelType !== undefined) channel.channelType = channelType;
  return channel;
}

/** The channel a relay group metadata event (39000) describes, or nothing. */
export function channelFromMetadataEvent(event: RelayEvent): RelayChannel | undefined {
  if (event.kind !== KIND_GROUP_METADATA) return undefined;
  const { tags } = event;
  const id = tagValue(tags, "h") ?? tagValue(tags, "d");
  if (id === undefined) return undefined;
  const name = tagValue(tags, "name");
  const channelType = channelTypeFromTags(tags, name);
  if (name === undefined && channelType !== "dm") return undefined;
  const visibility = visibilityFromTags(tags) ?? (channelType === "dm" ? "private" : undefined);
  return channelRecord(id, name ?? "DM", tagValue(tags, "about"), visibility, channelType);
}

/** The channel a group creation event (9007) makes, with its maker's key, or nothing without its id and name. */
export function channelFromCreateEvent(event: RelayEvent): RelayChannel | undefined {
  if (event.kind !== KIND_GROUP_CREATED) return undefined;
  const { tags } = event;
  const id = tagValue(tags, "h");
  const name = tagValue(tags, "name");
  if (id === undefined || name === undefined) return undefined;
  const channel = channelRecord(
    id,
    name,
    tagValue(tags, "about"),
    visibilityFromTags(tags) ?? "open",
    channelTypeFromTags(tags, name) ?? "group",
  );
  channel.createdBy = event.pubkey.toLowerCase();
  return channel;
}

/** The chat message of a kind 9 event with an "h" tag, else nothing. */
export function messageFromEvent(event: RelayEvent): RelayMessage | undefined {
  if (event.kind !== KIND_CHAT_MESSAGE) return undefined;
  const channelId = tagValue(event.tags, "h");
  if (channelId === undefined) return undefined;
  return {
    id: event.id,
    channelId,
    pubkey: event.pubkey,
    content: event.content,
    createdAt: event.created_at,
    tags: event.tags,
  };
}

/** The reaction of a kind 7 event with "h" and "e" tags, else nothing. */
export function reactionFromEvent(event: RelayEvent): RelayReaction | undefined {
  if (event.kind !== KIND_REACTION) return undefined;
  const channelId = tagValue(event.tags, "h");
  const targetEventId = tagValue(event.tags, "e");
  if (channelId === undefined || targetEventId === undefined) return undefined;
  return {
    id: event.id,
    channelId,
    pubkey: event.pubkey,
    content: event.content || "+",
    createdAt: event.created_at,
    targetEventId,
  };
}

/** "online", "away" or "offline" from a status word or a JSON object's `status`, else nothing. */
export function parsePresenceStatus(text: string | undefined): PresenceStatus | undefined {
  const trimmed = (text ?? "").trim();
  if (!trimmed) return undefined;
  if (isPresenceStatus(trimmed)) return trimmed;
  if (!trimmed.startsWith("{")) return undefined;
  // Unreadable JSON is no status.
  const read = v.safeParse(presenceContentSchema, parseJson(trimmed));
  return read.success ? read.output.status : undefined;
}

const presenceContentSchema = v.object({ status: v.picklist(["online", "away", "offline"]) });

function isPresenceStatus(value: unknown): value is PresenceStatus {
  return value === "online" || value === "away" || value === "offline";
}

/**
 * The presence a presence event (20001) or snapshot (40902) reports. A snapshot speaks for the
 * member its "p" tag names; a live event speaks for its author, unless the caller trusts its "p"
 * tag (a snapshot subscription's events).
 */
export function presenceFromEvent(event: RelayEvent, trustSubjectTag = false): Presence | undefined {
  if (event.kind !== KIND_PRESENCE && event.kind !== KIND_PRESENCE_SNAPSHOT) return undefined;
  const status = parsePresenceStatus(event.content) ?? parsePresenceStatus(tagValue(event.tags, "status"));
  if (!status) return undefined;
  const author = event.pubkey.trim().toLowerCase();
  if (!author) return undefined;
  if (event.kind === KIND_PRESENCE_SNAPSHOT || trustSubjectTag) {
    const subject = (tagValue(event.tags, "p") ?? "").trim().toLowerCase();
    if (subject) return { pubkey: subject, status };
  }
  return { pubkey: author, status };
}

/** The member keys an event's "p" tags name, lower-cased. */
export function memberKeysFromTags(event: Pick<RelayEvent, "tags">): string[] {
  return tagValues(event.tags, "p").map((key) => key.toLowerCase());
}
