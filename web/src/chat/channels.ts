// How the chat tells channels apart (open channels, private conversations, direct messages), how
// presence is shown, and which emoji a reaction is.

import { isDmLikeName, type PresenceStatus, type RelayChannel } from "./events";

/** The fields of a channel the classification reads; sidebar entries carry the same ones. */
export type ChannelTraits = Partial<Pick<RelayChannel, "name" | "visibility" | "channelType">>;

/** What the classification reads of a sidebar entry. */
export interface EntryTraits extends ChannelTraits {
  kind?: string;
}

/** A direct message: typed "dm", or named "dm" or with a 64-hex key (any case). */
export function isDmChannel(channel: ChannelTraits): boolean {
  return channel.channelType === "dm" || isDmLikeName(channel.name);
}

/** A direct message, or a private channel that is not typed as a group. */
export function isPrivateConversation(channel: ChannelTraits): boolean {
  return isDmChannel(channel) || (channel.visibility === "private" && channel.channelType !== "group");
}

export function isOpenChannel(channel: ChannelTraits): boolean {
  return !isPrivateConversation(channel);
}

/** True when a sidebar entry is a channel members can be added to. */
export function isChannelLikeEntry(
  entry: EntryTraits | null | undefined,
  channel: Pick<ChannelTraits, "channelType"> | null | undefined,
): boolean {
  if (channel?.channelType === "group") return true;
  if (entry?.channelType === "dm" || channel?.channelType === "dm") return false;
  if (entry?.kind === "bot" || entry?.kind === "person") return false;
  if (entry?.kind === "stream") return true;
  return channel != null;
}

/** Member keys per channel id, as a map or a plain record. */
export type MembersByChannel =
  | ReadonlyMap<string, Iterable<string>>
  | Readonly<Record<string, Iterable<string> | undefined>>;

function lookup<T>(table: ReadonlyMap<string, T> | Readonly<Record<string, T | undefined>>, key: string): T | undefined {
  if (table instanceof Map) return table.get(key);
  const record = table as Readonly<Record<string, T | undefined>>;
  return Object.prototype.hasOwnProperty.call(record, key) ? record[key] : undefined;
}

function includesBoth(members: Iterable<string> | undefined, own: string, peer: string): boolean {
  if (!members) return false;
  let hasOwn = false;
  let hasPeer = false;
  for (const member of members) {
    const key = member.toLowerCase();
    if (key === own) hasOwn = true;
    if (key === peer) hasPeer = true;
  }
  return hasOwn && hasPeer;
}

/**
 * The first channel, in the order given, that is the direct conversation of the two keys: a DM or
 * private conversation holding both as members, or a DM named after the peer's key.
 */
export function findDmChannelWith(
  channels: readonly RelayChannel[],
  membersByChannel: MembersByChannel,
  ownKey: string,
  peerKey: string,
): string | undefined {
  const own = ownKey.toLowerCase();
  const peer = peerKey.toLowerCase();
  for (const channel of channels) {
    if (isPrivateConversation(channel) && includesBoth(lookup(membersByChannel, channel.id), own, peer)) {
      return channel.id;
    }
    if (isDmChannel(channel) && channel.name.toLowerCase() === peer) return channel.id;
  }
  return undefined;
}

/** "away" and "busy" are away, "offline" is offline, everything else online. */
export function normalizePresence(text: unknown): PresenceStatus {
  const value = typeof text === "string" ? text.trim().toLowerCase() : "";
  if (value === "away" || value === "busy") return "away";
  if (value === "offline") return "offline";
  return "online";
}

const PRESENCE_LABELS: Record<PresenceStatus, string> = { online: "Online", away: "Away", offline: "Offline" };

const PRESENCE_DOT_CLASSES: Record<PresenceStatus, string> = {
  online: "bg-emerald-500",
  away: "bg-amber-500",
  offline: "border border-muted-foreground/70 bg-transparent",
};

export function presenceLabel(status: unknown): string {
  return PRESENCE_LABELS[normalizePresence(status)];
}

export function presenceDotClass(status: unknown): string {
  return PRESENCE_DOT_CLASSES[normalizePresence(status)];
}

/** Presence per lower-case key, as a map or a plain record. */
export type PresenceMap =
  | ReadonlyMap<string, PresenceStatus>
  | Readonly<Record<string, PresenceStatus | undefined>>;

/** The presence of a member, or `fallback` when the key is missing or unknown. */
export function presenceOf(
  key: string | null | undefined,
  presence: PresenceMap,
  fallback: PresenceStatus = "offline",
): PresenceStatus {
  if (!key) return fallback;
  return lookup(presence, key.toLowerCase()) ?? fallback;
}

/** The like: stored as "+", shown as a thumbs-up. */
export const LIKE_REACTION = "+";
export const THUMBS_UP = "\u{1F44D}";

/** The reaction picker's default emoji, in order. */
export const DEFAULT_REACTION_EMOJI: readonly string[] = [
  THUMBS_UP,
  "\u{1F44E}",
  "\u2764\uFE0F",
  "\u{1F602}",
  "\u{1F62E}",
  "\u{1F622}",
  "\u{1F64F}",
  "\u{1F389}",
  "\u{1F525}",
  "\u{1F440}",
];

/** True for the like in either of its forms. */
export function isLikeReaction(value: unknown): boolean {
  const text = typeof value === "string" ? value.trim() : "";
  return text === LIKE_REACTION || text === THUMBS_UP;
}

/** The stored form of a reaction: "+" for the like (and for nothing), else the trimmed emoji. */
export function normalizeReactionEmoji(value: unknown): string {
  const text = typeof value === "string" ? value.trim() : "";
  return text === "" || isLikeReaction(text) ? LIKE_REACTION : text;
}

/** The shown form of a reaction: a thumbs-up for the like, else the trimmed emoji. */
export function reactionDisplayEmoji(value: unknown): string {
  const stored = normalizeReactionEmoji(value);
  return stored === LIKE_REACTION ? THUMBS_UP : stored;
}

/** A custom emoji of the settings (`customEmoji`); only its `emoji` counts here. */
export type PaletteEmoji = { readonly emoji?: unknown } | null | undefined;

/**
 * The emoji the reaction picker offers: the defaults, then the member's custom emoji, each in its
 * shown form, without repeats (a custom "+" or thumbs-up is the like, already first).
 */
export function reactionPalette(customEmoji: readonly PaletteEmoji[] = []): string[] {
  const seen = new Set<string>();
  const palette: string[] = [];
  for (const emoji of [...DEFAULT_REACTION_EMOJI, ...customEmoji.map((custom) => custom?.emoji)]) {
    const stored = normalizeReactionEmoji(emoji);
    if (seen.has(stored)) continue;
    seen.add(stored);
    palette.push(reactionDisplayEmoji(stored));
  }
  return palette;
}
