// The relay's last good state per member and community, kept for the page's lifetime so a member
// who returns to a community sees its channels at once. Entries are never evicted; what goes in
// and what comes out are deep copies, so no caller shares records with the store.
import type { Presence, RelayChannel, RelayMessage, RelayReaction } from "../events";

export interface CommunitySnapshot {
  sessionKey: string;
  channels: RelayChannel[];
  /** Channel id to the public keys of its members. */
  channelMembers: Map<string, Set<string>>;
  communityMembers: Set<string>;
  messagesByChannel: Map<string, RelayMessage[]>;
  reactionsByChannel: Map<string, RelayReaction[]>;
  userProfiles: Map<string, unknown>;
  presenceByPubkey: Map<string, Presence>;
  activeChannelId: string | null;
}

const snapshots = new Map<string, CommunitySnapshot>();

/** Files a deep copy of the snapshot under its own session key (replacing an earlier one). */
export function putCommunitySnapshot(snapshot: CommunitySnapshot): void {
  snapshots.set(snapshot.sessionKey, structuredClone(snapshot));
}

/** A deep copy of the snapshot of the session key; null for a missing key or no entry. */
export function getCommunitySnapshot(sessionKey: string | null | undefined): CommunitySnapshot | null {
  if (sessionKey === null || sessionKey === undefined || sessionKey === "") return null;
  const found = snapshots.get(sessionKey);
  return found ? structuredClone(found) : null;
}

/** At least one channel, or at least one channel's member list. */
export function hasRelayRows(snapshot: Pick<CommunitySnapshot, "channels" | "channelMembers"> | null | undefined): boolean {
  return snapshot !== null && snapshot !== undefined && (snapshot.channels.length > 0 || snapshot.channelMembers.size > 0);
}
