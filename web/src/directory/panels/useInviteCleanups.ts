// The Invites panel's automatic clean-ups: an open invite for an address that is already a
// teammate's is revoked, and a teammate on a plus-address of the member's own mailbox is removed.
// Each invite and teammate is acted on at most once in the panel's lifetime, however often the
// answers come. Only rows of a live roster answer count: rows kept from an earlier session, shown
// after a failure or a switch, could revoke a fresh invite of someone removed and invited again.
import { useEffect, useRef } from "react";
import type { RosterMember } from "../../chat/memberLabels";
import type { Invite } from "../client";
import { redundantInvites } from "../invites";
import { plusAliasesOf } from "../../shell/roster";

export interface InviteCleanupInput {
  pubkey: string | null | undefined;
  /** Management is allowed. */
  enabled: boolean;
  /** The roster rows, and whether they are the directory's live answer. */
  roster: readonly RosterMember[] | undefined;
  live: boolean;
  invites: readonly Invite[] | undefined;
  revoke: (invite: Invite) => void;
  remove: (member: RosterMember) => void;
}

export function useInviteCleanups({ pubkey, enabled, roster, live, invites, revoke, remove }: InviteCleanupInput): void {
  const revoked = useRef(new Set<string>());
  const removed = useRef(new Set<string>());
  const actions = useRef({ revoke, remove });
  useEffect(() => {
    actions.current = { revoke, remove };
  });

  useEffect(() => {
    if (!enabled || !live || !roster) return;
    if (invites) {
      for (const invite of redundantInvites(invites, roster)) {
        if (revoked.current.has(invite.id)) continue;
        revoked.current.add(invite.id);
        actions.current.revoke(invite);
      }
    }
    for (const member of plusAliasesOf(roster, pubkey)) {
      const key = (member.pubkey ?? "").toLowerCase();
      if (key === "" || removed.current.has(key)) continue;
      removed.current.add(key);
      actions.current.remove(member);
    }
  }, [enabled, live, roster, invites, pubkey]);
}
