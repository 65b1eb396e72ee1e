// A long channel for the channel screen benchmark: mixed markup, replies, thread replies, tool
// markers and reactions, the same on every run.
import type { RelayMessage, RelayReaction } from "../../src/chat/events";

export const SELF = "a".repeat(64);
const PEOPLE = [SELF, "b".repeat(64), "c".repeat(64), "d".repeat(64), "e".repeat(64)];
export const NAMES: Record<string, string> = { [SELF]: "Me", [PEOPLE[1] as string]: "Ana Lopes", [PEOPLE[2] as string]: "Bo", [PEOPLE[3] as string]: "Cyra", [PEOPLE[4] as string]: "Ostra" };
const EMOJI = ["+", "🎉", "❤️", "👀", "🔥"];

const TEXTS = [
  (i: number) => `Morning all, **standup** in 5 minutes (item ${i}).`,
  (i: number) => `See https://docs.example.com/guide/${i}. and [the board](https://board.example.com/t/${i}) for details`,
  (i: number) => `Steps:\n1. pull \`main\`\n2. run *make test*\n3. ship ${i}`,
  (i: number) => `- From: Ana <ana@example.com>\nSubject: Invoice ${i}\nDate: Mon\nSnippet: due soon`,
  (i: number) => `TOOL=gmail_search_messages TOOL=web_fetch Found ${i} results, summarised below.\n- one\n- two`,
  (i: number) => `Short reply ${i}`,
  (i: number) => `A longer paragraph that wraps over a few lines of the bubble so rows get different heights; message number ${i}, with www.example.org/${i} linked.`,
];

const id = (i: number) => i.toString(16).padStart(64, "0");

export function makeChannel(count: number, channelId: string, start = 0): { messages: RelayMessage[]; reactions: RelayReaction[] } {
  const messages: RelayMessage[] = [];
  const reactions: RelayReaction[] = [];
  const t0 = 1_760_000_000;
  for (let n = start; n < start + count; n += 1) {
    const tags: string[][] = [];
    if (n % 11 === 5 && n > start) tags.push(["e", id(n - 3), "", "reply"]);
    if (n % 29 === 7 && n > start + 10) tags.push(["e", id(n - 7), "", "root"]);
    const text = TEXTS[n % TEXTS.length] as (i: number) => string;
    messages.push({ id: id(n), channelId, pubkey: PEOPLE[n % PEOPLE.length] as string, content: text(n), createdAt: t0 + n * (n % 9 === 0 ? 400 : 40), tags });
    if (n % 3 === 0) {
      for (let r = 0; r < (n % 4) + 1; r += 1) {
        reactions.push({ id: `r${n}-${r}`, channelId, pubkey: PEOPLE[(n + r) % PEOPLE.length] as string, content: EMOJI[(n + r) % EMOJI.length] as string, createdAt: t0 + n * 40 + 1, targetEventId: id(n) });
      }
    }
  }
  return { messages, reactions };
}
