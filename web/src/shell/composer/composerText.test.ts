import { describe, expect, test } from "vitest";
import {
  FORMAT_MARKERS,
  activeMentionQuery,
  applyMention,
  composerPlaceholder,
  filterMentionCandidates,
  insertAtSelection,
  mentionToken,
  wrapSelection,
} from "./composerText";

describe("insert and wrap", () => {
  test.each([
    ["replaces the range, caret after the insert", "hello world", "😀", 6, 11, { text: "hello 😀", start: 8, end: 8 }],
    ["inserts at a caret", "ab", "@", 1, 1, { text: "a@b", start: 2, end: 2 }],
    ["clamps a stale selection", "ab", "!", 9, 12, { text: "ab!", start: 3, end: 3 }],
  ])("%s", (_name, text, insert, start, end, expected) => {
    expect(insertAtSelection(text, insert, start, end)).toEqual(expected);
  });

  test.each([
    ["bold on an empty selection leaves the caret between the markers", "hi ", 3, 3, "bold", { text: "hi ****", start: 5, end: 5 }],
    ["bold around a word puts the caret after the closing marker", "say hi", 4, 6, "bold", { text: "say **hi**", start: 10, end: 10 }],
    ["italic", "x", 0, 1, "italic", { text: "*x*", start: 3, end: 3 }],
    ["code", "a b", 2, 3, "code", { text: "a `b`", start: 5, end: 5 }],
  ] as const)("%s", (_name, text, start, end, kind, expected) => {
    const { before, after } = FORMAT_MARKERS[kind];
    expect(wrapSelection(text, start, end, before, after)).toEqual(expected);
  });
});

describe("mentions", () => {
  test.each([
    ["@ and two letters at the end", "hi @al", 6, { query: "al", start: 3 }],
    ["@ at the start", "@", 1, { query: "", start: 0 }],
    ["@ after an opening bracket", "(@bo", 4, { query: "bo", start: 1 }],
    ["@ after a quote", '"@b', 3, { query: "b", start: 1 }],
    ["@ after a letter (an address) opens nothing", "a@b", 3, null],
    ["whitespace ends the query", "@al ice", 7, null],
    ["a line break ends the query", "@al\n", 4, null],
    ["only the text before the caret counts", "@al and", 3, { query: "al", start: 0 }],
    ["no @", "hello", 5, null],
  ])("%s", (_name, text, caret, expected) => {
    expect(activeMentionQuery(text, caret)).toEqual(expected);
  });

  test("tokens and filtering", () => {
    expect(mentionToken("  Alice Doe ")).toBe("@Alice Doe ");
    expect(mentionToken("  ")).toBe("@");
    const people = [
      { id: "1", label: "Alice" },
      { id: "2", label: "Malik" },
      { id: "3", label: "Bob" },
    ];
    expect(filterMentionCandidates(people, " AL ")).toEqual([people[0], people[1]]);
    expect(filterMentionCandidates(people, "  ")).toEqual(people);
    expect(filterMentionCandidates(people, "zz")).toEqual([]);
  });

  test("choosing a candidate replaces the @ and the letters, caret after the blank", () => {
    expect(applyMention("hi @al", 6, 6, "Alice")).toEqual({ text: "hi @Alice ", start: 10, end: 10 });
    expect(applyMention("hi @al there", 6, 6, "Alice")).toEqual({ text: "hi @Alice  there", start: 10, end: 10 });
    // Without an active query the token goes in at the caret.
    expect(applyMention("hi ", 3, 3, "Bob")).toEqual({ text: "hi @Bob ", start: 8, end: 8 });
  });
});

test("placeholder", () => {
  expect(composerPlaceholder(" general ")).toBe("Message general");
  expect(composerPlaceholder("")).toBe("Message…");
  expect(composerPlaceholder(null)).toBe("Message…");
});
