import { expect, test } from "vitest";
import { lastSpeakableReply, speakableText } from "./speakable";

test.each([
  ["**Done** — see [the report](https://example.com/r_1) and `notes`.", "Done — see the report and notes."],
  ["## Plan\n\n1. *draft*\n2. __ship__", "Plan 1. draft 2. ship"],
  ["**`##`** __", ""],
  ["TOOL=web_search Found it: use a \\<div\\>", "Found it: use a <div>"],
  [42, ""],
])("speakable text of %j", (text, spoken) => {
  expect(speakableText(text)).toBe(spoken);
});

test("the newest agent turn with something to say; own turns and empty ones are passed over", () => {
  const turns = [
    { id: "b1", role: "bot", text: "First answer" },
    { id: "b2", role: "bot", text: "Second **answer**" },
    { id: "u1", role: "user", text: "thanks" },
    { id: "b3", role: "bot", text: "***" },
  ];
  expect(lastSpeakableReply(turns)).toEqual({ id: "b2", text: "Second answer" });
  expect(lastSpeakableReply(turns.slice(2))).toBeNull();
  expect(lastSpeakableReply(undefined)).toBeNull();
});
