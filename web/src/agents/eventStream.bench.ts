// @vitest-environment node
// The event stream reader under a never-ending event: 4 MiB of one event without its blank line
// in 1 KiB chunks, then a good event, as a hostile harness or presenter could send it; and a busy
// stream of small events in 1 KiB chunks. Run with `npm run bench`; not part of the tests.
import { bench, describe } from "vitest";
import { EventStreamReader } from "./eventStream";

const KIB = 1_024;
// Distinct chunks, as a network would hand them over.
const endless = "x".repeat(4 * KIB * KIB);
const endlessChunks = Array.from({ length: 4 * KIB }, (_, i) => endless.slice(i * KIB, (i + 1) * KIB));

const small = Array.from({ length: 10_000 }, (_, i) => `data: {"kind":"ping","n":${i}}\n\n`).join("");
const smallChunks: string[] = [];
for (let at = 0; at < small.length; at += KIB) smallChunks.push(small.slice(at, at + KIB));

describe("event stream reader", () => {
  bench(
    "4 MiB without a blank line in 1 KiB chunks, then a good event",
    () => {
      const reader = new EventStreamReader("bench stream");
      reader.push("data: ");
      for (const chunk of endlessChunks) reader.push(chunk);
      const values = reader.push('\n\ndata: {"kind":"ping"}\n\n');
      if (values.length !== 1) throw new Error("the good event did not arrive");
    },
    { time: 3_000, warmupTime: 500 },
  );

  bench(
    `${(10_000).toLocaleString("en")} small events in ${smallChunks.length} chunks of 1 KiB`,
    () => {
      const reader = new EventStreamReader("bench stream");
      let count = 0;
      for (const chunk of smallChunks) count += reader.push(chunk).length;
      if (count !== 10_000) throw new Error(`${count} events`);
    },
    { time: 3_000, warmupTime: 500 },
  );
});
