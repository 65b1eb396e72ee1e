// @vitest-environment node
// Every chat message goes through the answer tidying and the link pass on every render, so these
// must be quick on ordinary messages and stay linear on crafted ones (a member can send 64 kB of
// "[" or "http://"). Run with `npm run bench`; not part of the tests. Each crafted text is timed at
// 16, 32 and 64 kB: doubling the length should about double the time.
import { bench, describe } from "vitest";
import { parseBrainAnswer } from "./answerText";
import { INLINE_MARKUP_PATTERN, parseMarkdownLink, splitLinks } from "../../chat/links";

type Span = { type: string; value: string; href?: string };

// The renderer's two passes: inline markup first, then bare links in what is neither code nor link.
function linkPass(text: string): Span[] {
  const spans: Span[] = [];
  const addLinks = (part: string) => {
    for (const span of splitLinks(part)) spans.push(span);
  };
  let last = 0;
  INLINE_MARKUP_PATTERN.lastIndex = 0;
  for (const match of text.matchAll(INLINE_MARKUP_PATTERN)) {
    const token = match[0];
    addLinks(text.slice(last, match.index));
    const link = token.startsWith("[") ? parseMarkdownLink(token) : undefined;
    if (link) spans.push(link);
    else if (token.startsWith("`")) spans.push({ type: "code", value: token.slice(1, -1) });
    else addLinks(token.startsWith("**") ? token.slice(2, -2) : token.slice(1, -1));
    last = match.index + token.length;
  }
  addLinks(text.slice(last));
  return spans;
}

function render(text: string): number {
  return linkPass(parseBrainAnswer(text).text).length;
}

const samples = [
  (i: number) => `ok, see you at ${i % 12}`,
  (i: number) => `Here is the doc: https://docs.example.com/guide/${i}?tab=setup. Let me know!`,
  (i: number) => `Check [the board](https://boards.example.com/b/${i}) and **ship it** with \`make release\` *today*`,
  (i: number) => `TOOL=gmail_search TOOL=calendar_list Found 3 things: 1. standup at 9 2. review of PR #${i} 3. lunch`,
  (i: number) => `From: Ann Rivers Subject: Invoice ${i} Date: Mon Snippet: Please find the invoice at www.billing.example/inv/${i}`,
  (i: number) => `Use \\<tenant\\> in the path (see http://wiki.example/Path_(config${i})), not the id`,
  (i: number) => `Long message ${i}: ${"lorem ipsum dolor sit amet ".repeat(8)}end.`,
];

const texts = Array.from({ length: 10_000 }, (_, i) => (samples[i % samples.length] as (n: number) => string)(i));

describe("message texts", () => {
  bench("10,000 texts through parseBrainAnswer and the link pass", () => {
    for (const text of texts) render(text);
  });
});

const crafted: Array<[string, string]> = [
  ["[", "["],
  ["[a](http://", "[a](http://"],
  ["*", "*"],
  ["*a", "*a"],
  ["`", "`"],
  ["TOOL=", "TOOL="],
  [" TOOL=x", " TOOL=x"],
  ["http://", "http://"],
  ["http://a ", "http://a "],
  ["1. ", "1. "],
  ["\\", "\\"],
  ["blanks before From: ", " "],
];

function craftedText(unit: string, bytes: number): string {
  if (unit === " ") return `x${" ".repeat(bytes - 9)}From: y`;
  return unit.repeat(Math.ceil(bytes / unit.length)).slice(0, bytes);
}

for (const [name, unit] of crafted) {
  describe(`crafted ${JSON.stringify(name)}`, () => {
    for (const kb of [16, 32, 64]) {
      const text = craftedText(unit, kb * 1024);
      bench(`${kb} kB`, () => {
        render(text);
      });
    }
  });
}
