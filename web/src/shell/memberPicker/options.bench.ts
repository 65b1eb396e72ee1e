// @vitest-environment node
// The picker's options are built when a dialog opens and filtered on every keystroke of its search:
// a roster of 5,000 members (some plus-address duplicates, roles and e-mails) and 20 bots.
// Run with `npm run bench` (and `make bench`); targets: the options under 30 ms, a keystroke's
// filter under 2 ms.
import { bench, describe } from "vitest";
import type { RosterMember } from "../../chat/memberLabels";
import { filterMemberOptions, memberPickerOptions } from "./options";

const NAMES = ["Ann", "Ben", "Cal", "Dora", "Eli", "Fay", "Gus", "Hana", "Ivo", "Jun"];
const key = (i: number) => i.toString(16).padStart(64, "0");

const rosterMembers: RosterMember[] = Array.from({ length: 5_000 }, (_, i) => ({
  pubkey: key(i + 1),
  displayName: i % 11 === 0 ? "" : `${NAMES[i % NAMES.length]} ${String.fromCharCode(65 + (i % 26))}. Member ${i}`,
  email: i % 7 === 0 ? `user${i - (i % 14)}+${i}@example.com` : `user${i}@example.com`,
  appRole: ["admin", "builder", "sales", "support", ""][i % 5],
}));
const botEntries = Array.from({ length: 20 }, (_, i) => ({ id: `bot-${i}`, label: `Helper ${i}`, subtitle: "Presenter bot" }));
const agentPubkeys = new Map(botEntries.map((entry, i) => [entry.id, key(100_000 + i)]));
const options = memberPickerOptions({ botEntries, rosterMembers, selfPubkey: key(1), connected: true, agentPubkeys });

const searches = ["a", "an", "ann", "ann b", "sales", "help"];
let n = 0;

describe("member picker", () => {
  bench("memberPickerOptions: 5,000 roster members and 20 bots", () => {
    memberPickerOptions({ botEntries, rosterMembers, selfPubkey: key(1), connected: true, agentPubkeys });
  });
  bench("filterMemberOptions per keystroke over the same options", () => {
    filterMemberOptions(options, searches[n++ % searches.length], true);
  });
});
