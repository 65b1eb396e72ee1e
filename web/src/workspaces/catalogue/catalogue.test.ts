import { describe, expect, test } from "vitest";
import { pulseNotesFromSamples, workflowChannel } from "./catalogue";

describe("pulse notes from samples", () => {
  test.each([
    ["the first word is the author, the rest of the title leads the body", "Mira shipped the checklist", "Mira", "shipped the checklist. Three steps."],
    ["a one-word title gives the detail alone", "Priya", "Priya", "Three steps."],
    ["space around the title is not a word", "  Tomas   opened a review ", "Tomas", "opened a review. Three steps."],
    ["no title: an unknown author", "   ", "Unknown", "Three steps."],
  ])("%s", (_name, title, author, body) => {
    expect(pulseNotesFromSamples([{ id: "n1", title, subtitle: "#product", detail: "Three steps." }])).toEqual([{ id: "n1", author, channel: "#product", body }]);
  });
});

test("a workflow without a channel of its own posts to general", () => {
  expect([workflowChannel("w1"), workflowChannel("w2"), workflowChannel("w3"), workflowChannel("w9")]).toEqual(["engineering", "incidents", "launch-week", "general"]);
});
