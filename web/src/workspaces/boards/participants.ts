// Who is on a board: the presence bar's participants, from sample names or the kit's peers.
import { PARTICIPANT_COLORS } from "./boardData";

export interface Participant {
  id: string;
  displayName: string;
  color: string;
  self: boolean;
}

/** What the kit reports of one collaborator; any of the fields may be missing. */
export interface SyncPeer {
  userId?: string | null;
  id?: string | null;
  userName?: string | null;
  name?: string | null;
  color?: string | null;
}

/** The colour given to the member on a synced canvas. */
export const MEMBER_COLOR = PARTICIPANT_COLORS[0];

const colorAt = (position: number): string => PARTICIPANT_COLORS[position % PARTICIPANT_COLORS.length] ?? MEMBER_COLOR;
const firstText = (...values: (string | null | undefined)[]) => values.map((v) => v?.trim() ?? "").find((v) => v !== "") ?? "";

/** Participants from display names; the first is the member. */
export function boardParticipants(displayNames: readonly string[]): Participant[] {
  return displayNames.map((name, position) => ({ id: name.toLowerCase(), displayName: name, color: colorAt(position), self: position === 0 }));
}

// The kit names a collaborator by its user record's id ("user:<key>"); the bar names people by key.
const USER_RECORD_PREFIX = "user:";
const keyOfUserId = (id: string) => (id.startsWith(USER_RECORD_PREFIX) ? id.slice(USER_RECORD_PREFIX.length) : id);

/**
 * The presence bar of a synced canvas: the member first (the kit leaves the member out of its
 * collaborators), then each peer that is someone else. An empty peer list gives none, so the
 * board's default presence stays.
 */
export function syncPeersToParticipants(peers: readonly SyncPeer[], memberPubkey: string, memberName: string): Participant[] {
  if (peers.length === 0) return [];
  const memberKey = memberPubkey.trim().toLowerCase();
  const member: Participant = { id: memberKey, displayName: memberName.trim() || "Member", color: MEMBER_COLOR, self: true };
  const others: Participant[] = [];
  const seen = new Set([memberKey]);
  peers.forEach((peer, position) => {
    const id = keyOfUserId(firstText(peer.userId, peer.id, peer.userName, `peer-${position}`).toLowerCase());
    if (seen.has(id)) return;
    seen.add(id);
    others.push({ id, displayName: firstText(peer.userName, peer.name, id), color: firstText(peer.color) || colorAt(others.length + 1), self: false });
  });
  return [member, ...others];
}
