// @vitest-environment node
// A busy presenter stream: 10,000 events over 20 bots (messages, live steps and bot updates) read
// in 1 KB chunks the way the page's presenter hook reads them, each chunk written back to the
// cache at most once. Run with `npm run bench` (and `make bench`); not part of the tests.
import { bench, describe } from "vitest";
import { presenterChunkReader } from "./agentEvents";
import type { PresenterBot } from "./presenterTypes";

const BOTS = 20;
const EVENTS = 10_000;
const CHUNK = 1_024;

const bots: PresenterBot[] = Array.from({ length: BOTS }, (_, i) => ({
  id: `bot-${i}`,
  name: `Bot ${i}`,
  threadId: `thread-${i}`,
  title: "",
  description: "",
  unread: false,
  busy: false,
  activity: "idle",
  messages: [],
}));

const frames: string[] = [];
for (let i = 0; i < EVENTS; i++) {
  const bot = i % BOTS;
  const kind = i % 10;
  let event: unknown;
  if (kind < 6) {
    event = { kind: "message", threadId: `thread-${bot}`, message: { id: `m${i}`, role: i % 3 === 0 ? "user" : "bot", text: `Message ${i} for bot ${bot}`, at: i } };
  } else if (kind < 9) {
    event = { kind: "step", threadId: `bot-${bot}`, step: { id: `s${i % 4}`, name: "Browse", detail: `page ${i}`, status: "running" } };
  } else {
    event = { kind: "bot", bot: { id: `bot-${bot}`, name: `Bot ${bot}`, busy: i % 20 === 9, activity: "working" } };
  }
  frames.push(`data: ${JSON.stringify(event)}\n\n`);
}
const text = frames.join("");
const chunks: string[] = [];
for (let at = 0; at < text.length; at += CHUNK) chunks.push(text.slice(at, at + CHUNK));

describe("presenter stream", () => {
  bench(
    `${EVENTS.toLocaleString("en")} events over ${BOTS} bots in ${chunks.length} chunks of 1 KB`,
    () => {
      let cache = bots;
      let writes = 0;
      const read = presenterChunkReader(
        () => cache,
        (next) => {
          writes++;
          cache = next;
        },
      );
      for (const chunk of chunks) read(chunk);
      if (writes > chunks.length) throw new Error(`${writes} cache writes for ${chunks.length} chunks`);
      if (cache.every((bot) => bot.messages.length === 0)) throw new Error("nothing was merged");
    },
    { time: 3_000, warmupTime: 500 },
  );
});
