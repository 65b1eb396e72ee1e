// @vitest-environment node
// The turn owner is worked out again on every keystroke of the draft: a group of 8 agents whose
// history of 5,000 messages has neither owner tags nor mentions, so every message is looked at.
// Run with `npm run bench` (and `make bench`); the target is under 5 ms per keystroke.
import { bench, describe } from "vitest";
import { mentionedAgent, type ShellAgent } from "./turnOwner";

const agents: ShellAgent[] = Array.from({ length: 8 }, (_, i) => ({
  id: `agent-${i}`,
  label: ["Scout", "Reviewer", "Sales Lead", "Ostra", "Writer", "Planner", "Support", "Researcher"][i]!,
  pubkey: (i + 1).toString(16).repeat(64),
  plane: "host",
}));

const messages = Array.from({ length: 5_000 }, (_, i) => ({
  content: `Message ${i}: the quarterly numbers look fine, see the report for the details of week ${i % 52}.`,
  tags: i % 3 === 0 ? [["e", i.toString(16).padStart(64, "0"), "", "reply"]] : [],
}));

const drafts = ["S", "Sh", "Sho", "Shou", "Shoul", "Should we ship this on Friday?"];
let n = 0;

// The owner read from the history is kept for the last list of messages: a keystroke reads the
// draft only. A new message makes a new list, which is read whole once; the second and fourth
// cases time that.
const withAddresses = messages.map((m, i) => ({ ...m, content: `${m.content} Mail ann${i}@example.com with @team-${i % 7} in copy.` }));

describe("turn owner", () => {
  bench("mentionedAgent per keystroke: 8 agents, 5,000 messages without tags or mentions", () => {
    mentionedAgent(drafts[n++ % drafts.length], null, messages, agents);
  });
  bench("the same after a new message (history read whole)", () => {
    mentionedAgent(drafts[n++ % drafts.length], null, messages.slice(), agents);
  });
  bench("per keystroke, every message with an address and an @team mention", () => {
    mentionedAgent(drafts[n++ % drafts.length], null, withAddresses, agents);
  });
  bench("the same after a new message (history read whole)", () => {
    mentionedAgent(drafts[n++ % drafts.length], null, withAddresses.slice(), agents);
  });
});
