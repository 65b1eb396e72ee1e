// @vitest-environment node
// The teammates list of a large community: 5,000 roster rows, one in ten a plus-address of another
// member's mailbox and one in twenty sharing a display name. Dropping the aliases and labelling
// every row must stay well under 10 ms. Run with `npm run bench`; not part of the tests.
import { bench, describe } from "vitest";
import type { RosterMember } from "../chat/memberLabels";
import { dedupeRosterByEmail, memberRowLabel } from "./roster";

const hex = (n: number) => n.toString(16).padStart(64, "0");
const rows: RosterMember[] = Array.from({ length: 5_000 }, (_, i) => ({
  pubkey: hex(0x1000 + i),
  displayName: i % 20 === 0 ? "Sam" : `Member ${i}`,
  email: i % 10 === 9 ? `member${i - 1}+alias@example.com` : `member${i}@example.com`,
  appRole: ["admin", "builder", "sales", "support"][i % 4]!,
}));

describe("teammates list of 5,000 rows", () => {
  bench("dedupeRosterByEmail", () => {
    dedupeRosterByEmail(rows);
  });

  bench("memberRowLabel of every row (a fresh answer each time)", () => {
    const answer = [...rows];
    for (const row of answer) memberRowLabel(row, answer);
  });
});
