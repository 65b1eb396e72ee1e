// @vitest-environment node
// A long channel history turned into rows at once: replies quoted by id, attachments read from
// their tags, reactions summarised per message. The larger case has twice the input of the
// smaller one, so the two figures show how the cost grows. Run with `npm run bench`; not part of
// the tests.
import { bench, describe } from "vitest";
import { buildChatRows } from "./chatRows";
import type { RelayMessage, RelayReaction } from "./events";

const hex = (n: number) => n.toString(16).padStart(64, "0");
const OWN = hex(7);
const EMOJIS = ["+", "👍", "🎉", "❤️", "😂"];

// A quarter of the messages reply to an earlier one, a tenth carry an attachment; two reactions
// per message on average, by forty members.
function history(messages: number): { messages: RelayMessage[]; reactions: RelayReaction[] } {
  const list: RelayMessage[] = [];
  for (let i = 0; i < messages; i += 1) {
    const tags: string[][] = [["h", "general"]];
    let content = `message ${i} with a few words in it, as people write them`;
    if (i % 4 === 1 && i > 10) tags.push(["e", hex(i - 7), "", "root"], ["e", hex(i - 3), "", "reply"]);
    if (i % 10 === 3) {
      const url = `https://media.example/media/${hex(i)}.png`;
      content += `\n![image](${url})`;
      tags.push(["imeta", `url ${url}`, "m image/png", `x ${hex(i)}`, "size 2048"]);
    }
    list.push({ id: hex(i), channelId: "general", pubkey: hex(i % 40), content, createdAt: 1_700_000_000 + i * 30, tags });
  }
  const reactions: RelayReaction[] = [];
  for (let i = 0; i < messages * 2; i += 1) {
    reactions.push({
      id: hex(10_000_000 + i),
      channelId: "general",
      pubkey: hex((i * 7) % 40),
      content: EMOJIS[i % EMOJIS.length] as string,
      createdAt: 1_700_000_000 + i,
      targetEventId: hex((i * 13) % messages),
    });
  }
  return { messages: list, reactions };
}

const label = (key: string) => `member ${key.slice(-2)}`;
const small = history(10_000);
const large = history(20_000);

describe("buildChatRows", () => {
  bench("10,000 messages, 20,000 reactions", () => {
    buildChatRows(small.messages, OWN, label, small.reactions);
  });
  bench("20,000 messages, 40,000 reactions", () => {
    buildChatRows(large.messages, OWN, label, large.reactions);
  });
});
