import { describe, expect, test } from "vitest";
import { listItemMarker, parseEmailCard, parseInlineSpans, parseMessageBlocks, type InlineSpan } from "./markup";

const text = (value: string): InlineSpan => ({ type: "text", value });

describe("parseInlineSpans", () => {
  test.each<[string, string, InlineSpan[]]>([
    ["plain text", "hello there", [text("hello there")]],
    ["bold, italic and code", "a **b** *c* `d`", [text("a "), { type: "bold", value: "b" }, text(" "), { type: "italic", value: "c" }, text(" "), { type: "code", value: "d" }]],
    ["a markdown link", "see [docs](https://Example.com/a)", [text("see "), { type: "link", value: "docs", href: "https://example.com/a" }]],
    ["a bare link keeps the full stop out", "go to https://example.com/x.", [text("go to "), { type: "link", value: "https://example.com/x", href: "https://example.com/x" }, text(".")]],
    ["www. gets https", "www.example.com", [{ type: "link", value: "www.example.com", href: "https://www.example.com/" }]],
    ["a link inside bold keeps the style", "**see https://a.io now**", [{ type: "bold", value: "see " }, { type: "link", value: "https://a.io", href: "https://a.io/", style: "bold" }, { type: "bold", value: " now" }]],
    ["code is never linked", "`https://a.io`", [{ type: "code", value: "https://a.io" }]],
    // Hostile or refused input stays text exactly as written.
    ["a link with user information", "[x](http://u:p@host.com) and http://u:p@host.com", [text("[x](http://u:p@host.com) and http://u:p@host.com")]],
    ["a script target", "[x](javascript:alert(1))", [text("[x](javascript:alert(1))")]],
    ["a data target", "[x](data:text/html,<b>hi</b>) data:text/html,hi", [text("[x](data:text/html,<b>hi</b>) data:text/html,hi")]],
    ["a host without a dot", "[x](http://intranet) http://intranet", [text("[x](http://intranet) http://intranet")]],
    ["markup of the document", "<img src=x onerror=alert(1)>", [text("<img src=x onerror=alert(1)>")]],
    ["a run of asterisks", "*".repeat(5000), [text("*".repeat(5000))]],
  ])("%s", (_name, input, spans) => {
    expect(parseInlineSpans(input)).toEqual(spans);
  });

  test("every link span's href is an absolute http(s) URL", () => {
    const hostile = "[a](https://ok.io) [b](http://x.io/\"onmouseover=1) https://x.io/<script> www.y.io' `[c](https://z.io)`";
    const links = parseInlineSpans(hostile).filter((s) => s.type === "link");
    expect(links.map((s) => s.type === "link" && s.href)).toEqual(["https://ok.io/", 'http://x.io/%22onmouseover=1', "https://x.io/", "https://www.y.io/"]);
  });
});

describe("parseMessageBlocks", () => {
  const shape = (input: string) =>
    parseMessageBlocks(input).map((b) => (b.type === "paragraph" ? `p:${b.spans.map((s) => s.value).join("")}` : `${b.ordered ? "ol" : "ul"}:${b.items.length}`));

  test.each<[string, string, string[]]>([
    ["paragraphs keep their line breaks", "one\ntwo\r\n\r\nthree", ["p:one\ntwo", "p:three"]],
    ["ordered items across a blank line are one list", "1. a\n\n2. b", ["ol:2"]],
    ["a blank line then a bullet starts another list", "1. a\n\n- b", ["ol:1", "ul:1"]],
    ["a bullet right after an ordered item starts another list", "1. a\n- b\n+ c", ["ol:1", "ul:2"]],
    ["a paragraph after a blank line ends the list", "- a\n\nafter", ["ul:1", "p:after"]],
    ["up to three blanks before a marker", "   * a\n    * b", ["ul:1"]],
    ["bold at the start of a line is no bullet", "**bold** text", ["p:bold text"]],
  ])("%s", (_name, input, expected) => {
    expect(shape(input)).toEqual(expected);
  });

  test("an item takes its following lines, trimmed", () => {
    const [list] = parseMessageBlocks("1. first\n   more\n2. second");
    expect(list).toMatchObject({ type: "list", items: [{ spans: [text("first\nmore")] }, { spans: [text("second")] }] });
  });

  test("an item that reads as an e-mail summary carries its card", () => {
    const [list] = parseMessageBlocks("1. From: Ana <ana@x.io>\nSubject: Lunch\n2. From: Bo");
    expect(list?.type === "list" && list.items.map((i) => i.email)).toEqual([{ from: "Ana <ana@x.io>", subject: "Lunch" }, undefined]);
  });

  test("a marker alone on its line takes the lines after it", () => {
    const [list] = parseMessageBlocks("1.\nFrom: Ana\nSubject: Lunch\n2. next");
    expect(list?.type === "list" && list.items.map((i) => i.email)).toEqual([{ from: "Ana", subject: "Lunch" }, undefined]);
  });

  test("list markers", () => {
    expect(listItemMarker("12. x")).toEqual({ ordered: true, rest: "x" });
    expect(listItemMarker("+ y")).toEqual({ ordered: false, rest: "y" });
    expect(listItemMarker("1.")).toEqual({ ordered: true, rest: "" });
    expect(listItemMarker("1.x")).toBeUndefined();
    expect(listItemMarker("-y")).toBeUndefined();
  });
});

describe("parseEmailCard", () => {
  test.each<[string, string, ReturnType<typeof parseEmailCard>]>([
    ["sender and subject", "From: Ana\nSubject: Lunch", { from: "Ana", subject: "Lunch" }],
    ["a sender alone is no card", "From: Ana", undefined],
    ["the title stands in for a subject; Preview for a snippet", "**Invoice 42**\ndate: Mon\nPreview: due soon", { subject: "Invoice 42", date: "Mon", snippet: "due soon" }],
    ["the first line of a field counts, labels in any case", "FROM: A\nfrom: B\nSnippet: s", { from: "A", snippet: "s" }],
    ["the subject wins over the title", "**T**\nSubject: S\nFrom: F", { subject: "S", from: "F" }],
    ["empty values do not count", "From:\nSubject:  ", undefined],
  ])("%s", (_name, input, card) => {
    expect(parseEmailCard(input)).toEqual(card);
  });
});
