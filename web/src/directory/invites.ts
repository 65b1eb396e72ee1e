// Which invites the Invites panel lists as pending and which its clean-up revokes.
import { trimmedText, type RosterMember } from "../chat/memberLabels";
import type { Invite } from "./client";

const addressOf = (value: unknown) => trimmedText(value).toLowerCase();

function rosterAddresses(roster: readonly RosterMember[]): Set<string> {
  const addresses = new Set<string>();
  for (const row of roster) {
    const address = addressOf(row.email);
    if (address !== "") addresses.add(address);
  }
  return addresses;
}

const isOpen = (invite: Invite) => invite.redeemedAt === undefined || invite.redeemedAt === null || invite.redeemedAt === "";

/** The open invites whose address belongs to no teammate. */
export function pendingInvites(invites: readonly Invite[], roster: readonly RosterMember[]): Invite[] {
  const taken = rosterAddresses(roster);
  return invites.filter((invite) => isOpen(invite) && !taken.has(addressOf(invite.email)));
}

/** The open invites whose address already belongs to a teammate: they are revoked automatically. */
export function redundantInvites(invites: readonly Invite[], roster: readonly RosterMember[]): Invite[] {
  const taken = rosterAddresses(roster);
  return invites.filter((invite) => isOpen(invite) && taken.has(addressOf(invite.email)));
}
