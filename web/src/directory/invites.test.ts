import { expect, test } from "vitest";
import type { Invite } from "./client";
import { pendingInvites, redundantInvites } from "./invites";

const invite = (id: string, email: string, redeemedAt?: string | null): Invite => ({
  id,
  email,
  appRole: "builder",
  code: `code-${id}`,
  expiresAt: "2027-01-01T00:00:00Z",
  ...(redeemedAt !== undefined && { redeemedAt }),
});

test("open invites split into pending and already-joined; redeemed ones are neither", () => {
  const roster = [{ pubkey: "k1", email: " Ana@Ex.com " }, { pubkey: "k2", email: "" }];
  const invites = [
    invite("1", "ana@ex.com"),
    invite("2", " BO@ex.com ", null),
    invite("3", "ana@ex.com", "2026-12-01T00:00:00Z"),
    invite("4", "cy@ex.com", "2026-12-01T00:00:00Z"),
    invite("5", ""),
  ];
  expect(pendingInvites(invites, roster).map((i) => i.id)).toEqual(["2", "5"]);
  expect(redundantInvites(invites, roster).map((i) => i.id)).toEqual(["1"]);
  expect(redundantInvites(invites, [])).toEqual([]);
});
