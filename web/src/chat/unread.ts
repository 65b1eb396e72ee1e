// Unread counting for the sidebar's entries: which messages a member has not read yet and when a
// conversation counts as the one being viewed.

export interface UnreadMessage {
  id?: string;
  pubkey: string;
  /** Seconds since the epoch. */
  createdAt: number;
}

/** Now, in whole seconds. */
export function nowSeconds(): number {
  return Math.floor(Date.now() / 1000);
}

/** Whether a message the cutoff cannot reach (dated too far ahead) has been read all the same. */
export type ReadAheadCheck = (id: string) => boolean;

/**
 * The messages of others created after the cutoff: the last read time, else the implicit cutoff,
 * else now; a message that `readAhead` names is read whatever its date. The own key is compared
 * without regard to letter case.
 */
export function countUnread(
  messages: readonly UnreadMessage[],
  ownPubkey: string | null | undefined,
  lastReadAt?: number | null,
  implicitCutoff?: number | null,
  readAhead?: ReadAheadCheck,
): number {
  const cutoff = lastReadAt ?? implicitCutoff ?? nowSeconds();
  const own = (ownPubkey ?? "").trim().toLowerCase();
  let count = 0;
  for (const message of messages) {
    if (message.createdAt <= cutoff) continue;
    if (own !== "" && message.pubkey.trim().toLowerCase() === own) continue;
    if (readAhead && message.id !== undefined && readAhead(message.id)) continue;
    count += 1;
  }
  return count;
}

/** Nothing is unread in the conversation being viewed. */
export function unreadCountFor(
  viewing: boolean,
  messages: readonly UnreadMessage[],
  ownPubkey: string | null | undefined,
  lastReadAt?: number | null,
  implicitCutoff?: number | null,
  readAhead?: ReadAheadCheck,
): number {
  return viewing ? 0 : countUnread(messages, ownPubkey, lastReadAt, implicitCutoff, readAhead);
}

/** Whether the active id names this entry, by its own id or by its relay channel's. */
export function isActiveConversation(entryId: string, relayId: string | null | undefined, activeId: string | null | undefined): boolean {
  if (!activeId) return false;
  return entryId === activeId || (relayId ?? undefined) === activeId;
}

/** The ids a conversation's messages may be kept under: its own, and its relay channel's when that differs. */
export function conversationIds(entryId: string, relayId: string | null | undefined): string[] {
  return relayId && relayId !== entryId ? [entryId, relayId] : [entryId];
}

/** The newest finite creation time of the messages, or undefined. */
export function latestCreatedAt(messages: readonly { createdAt: number }[]): number | undefined {
  let latest: number | undefined;
  for (const { createdAt } of messages) {
    if (Number.isFinite(createdAt) && (latest === undefined || createdAt > latest)) latest = createdAt;
  }
  return latest;
}
