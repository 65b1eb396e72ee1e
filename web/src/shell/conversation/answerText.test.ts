import { describe, expect, it } from "vitest";
import {
  EMAIL_LABEL_GAP_PATTERN,
  TOOL_TRACE_PATTERN,
  extractToolTraces,
  hasEmailHeaderLabels,
  hasInlineNumberedItems,
  parseBrainAnswer,
  reflowAnswerText,
  unescapeAngleBrackets,
} from "./answerText";

describe("parseBrainAnswer", () => {
  it.each([
    ["two markers between words", "Checked TOOL=gmail_search  the  inbox TOOL=web.fetch-2 and more", "Checked the inbox and more", ["gmail_search", "web.fetch-2"]],
    ["a marker at the very start", "TOOL=calendar_list Done.", "Done.", ["calendar_list"]],
    ["a marker glued to a letter is text", "xTOOL=search result", "xTOOL=search result", []],
    ["the same tool twice", "TOOL=a TOOL=a ok", "ok", ["a", "a"]],
    ["no markers", "Plain answer.", "Plain answer.", []],
    ["blanks before a line break go, other runs shrink", "a  \t b \t\nc   \n\n\n\nd", "a b\nc\n\nd", []],
    ["the white space before a marker goes with it", "one\nTOOL=x two", "one two", ["x"]],
  ])("%s", (_name, input, text, labels) => {
    const answer = parseBrainAnswer(input);
    expect(answer.text).toBe(text);
    expect(answer.toolTraces).toEqual(labels.map((label, i) => ({ id: `tool-${i + 1}-${label}`, label })));
  });

  it.each([undefined, null, 42, { text: "x" }, ["TOOL=a"]])("reads %j as the empty answer", (input) => {
    expect(parseBrainAnswer(input)).toEqual({ text: "", toolTraces: [] });
  });

  it("unescapes brackets and reflows what the markers leave behind", () => {
    expect(parseBrainAnswer("TOOL=gmail_list Found: 1. \\\\<b\\> first 2. second")).toEqual({
      text: "Found:\n1. <b> first\n2. second",
      toolTraces: [{ id: "tool-1-gmail_list", label: "gmail_list" }],
    });
  });
});

describe("answer text steps", () => {
  it.each([
    ["\\<tag\\>", "<tag>"],
    ["\\\\\\<", "<"],
    ["a \\ b \\\\n", "a \\ b \\\\n"],
    ["\\\\x\\>", "\\\\x>"],
  ])("unescapeAngleBrackets(%j)", (input, expected) => {
    expect(unescapeAngleBrackets(input)).toBe(expected);
  });

  it.each([
    ["1. one 2. two", true],
    ["Steps: 1. one\n2. two", true],
    ["10. ten 11. eleven", true],
    ["1. only one item", false],
    ["1. \n2. nothing on the first line", false],
    ["v1. x 2. y", false],
    ["123. x 4. y", false],
  ])("hasInlineNumberedItems(%j) is %s", (input, expected) => {
    expect(hasInlineNumberedItems(input)).toBe(expected);
  });

  it.each([
    ["From: a", true],
    ["see Preview:x", true],
    ["To: a", false],
    ["from: a", false],
    ["From a", false],
  ])("hasEmailHeaderLabels(%j) is %s", (input, expected) => {
    expect(hasEmailHeaderLabels(input)).toBe(expected);
  });

  it.each([
    ["three numbered items on one line", "Plan: 1. wake 2. eat 3. sleep", "Plan:\n1. wake\n2. eat\n3. sleep"],
    ["a single item stays", "Do this: 1. wake up", "Do this: 1. wake up"],
    ["three e-mail labels on one line", "From: Ann Subject: Hi Snippet: See you", "From: Ann\nSubject: Hi\nSnippet: See you"],
    ["labels in any case, To included, after a value", "subject: x  \tto: y", "subject: x\nto: y"],
    ["no gap without a value before it", " From: a", "From: a"],
    ["a label needs its colon and blank", "From:Ann Subject:Hi", "From:Ann Subject:Hi"],
    ["numbers break up when e-mail labels are present", "From: a 1. x", "From: a\n1. x"],
    ["extra line breaks shrink to two", "a\n\n\n\n\nb", "a\n\nb"],
  ])("reflowAnswerText: %s", (_name, input, expected) => {
    expect(reflowAnswerText(input)).toBe(expected);
  });

  it("a global pattern's position never carries over", () => {
    TOOL_TRACE_PATTERN.lastIndex = 7;
    EMAIL_LABEL_GAP_PATTERN.lastIndex = 9;
    expect(extractToolTraces("TOOL=a b").toolTraces).toHaveLength(1);
    expect(reflowAnswerText("x From: y")).toBe("x\nFrom: y");
  });
});
