// @vitest-environment node
// Every brain answer on screen goes through parseBrainReply on its first render, and an answer
// can be a CRM export of thousands of customer files, or a line a member or a record crafted.
// Target: under 50 ms each for 1 MB of 2,000 customer-file blocks and for a 100 KB hostile line,
// growing linearly: each input is also timed at half its size, and doubling it should about
// double the time. Run with `npm run bench`; not part of the tests.
import { bench, describe } from "vitest";
import { parseBrainReply } from "./reply";

function blocks(count: number): string {
  const out = [`${count} matching customer files`, ""];
  for (let i = 0; i < count; i++) {
    if (i > 0) out.push("---");
    out.push(
      `Customer file · Customer Number ${i}`,
      `Id: contact-${i.toString(16).padStart(8, "0")}`,
      "Source: crm",
      `Company: Company ${i % 97} Holdings`,
      `Email: customer${i}@example.test`,
      `Phone: +1 555 ${String(i).padStart(4, "0")}`,
      "Enrollment: annual plan",
      `Last call: 2026-01-${String((i % 28) + 1).padStart(2, "0")}`,
      "",
      `Renewal discussed on the last call; asked for a quote on the team tier and a follow-up. ${"Notes ".repeat(24)}`,
    );
  }
  return out.join("\n");
}

// ~500 bytes a block: 2,000 blocks are about 1 MB.
const MB_ANSWER = blocks(2_000);
const HALF_MB_ANSWER = blocks(1_000);

// One line of each kind the patterns could stumble on, with no line break anywhere.
const hostileUnits: Array<[string, (bytes: number) => string]> = [
  ["list entry without its bracket", (n) => `Customer file:\n- ${"a (b".repeat(n / 4)}`],
  ["list entry with an endless id", (n) => `Customer file:\n- a (${"b".repeat(n)}`],
  ["list details", (n) => `Customer file:\n- a (b, c)${" · x@".repeat(n / 5)}`],
  ["block markers", (n) => "Customer file · ".repeat(n / 16)],
  ["block field of blanks", (n) => `Customer file · a\nId: b\nCompany:${" ".repeat(n)}`],
  ["count line of digits", (n) => `${"1".repeat(n)} matching customer file Customer file · a`],
  ["access denied", (n) => `Access denied${" ".repeat(n)}`],
];

describe("customer-file blocks", () => {
  bench("1,000 blocks (~0.5 MB)", () => {
    parseBrainReply(HALF_MB_ANSWER);
  });
  bench("2,000 blocks (~1 MB)", () => {
    parseBrainReply(MB_ANSWER);
  });
});

for (const [name, make] of hostileUnits) {
  describe(`hostile line: ${name}`, () => {
    for (const kb of [50, 100]) {
      const text = make(kb * 1024);
      bench(`${kb} KB`, () => {
        parseBrainReply(text);
      });
    }
  });
}
