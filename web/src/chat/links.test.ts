import { describe, expect, it } from "vitest";
import {
  INLINE_MARKUP_PATTERN,
  URL_PATTERN,
  isPlausibleLinkHost,
  normalizeLinkUrl,
  parseMarkdownLink,
  splitLinks,
  trimUrlPunctuation,
} from "./links";

describe("normalizeLinkUrl", () => {
  it.each([
    ["https://Example.COM", "https://example.com/"],
    ["HTTPS://EXAMPLE.com/Path?Q=1#F", "https://example.com/Path?Q=1#F"],
    ["  http://example.com/a b  ", "http://example.com/a%20b"],
    ["www.example.com", "https://www.example.com/"],
    ["WWW.Example.com/x", "https://www.example.com/x"],
    ["http://localhost:3000/x", "http://localhost:3000/x"],
    ["http://app.localhost", "http://app.localhost/"],
    ["http://[::1]:8080/", "http://[::1]:8080/"],
    ["http://127.0.0.1/", "http://127.0.0.1/"],
    ["https://bücher.example/straße", "https://xn--bcher-kva.example/stra%C3%9Fe"],
    ["javascript:alert(1)", undefined],
    ["data:text/html,<b>x</b>", undefined],
    ["ftp://example.com/", undefined],
    ["https://user@example.com/", undefined],
    ["https://user:secret@example.com/", undefined],
    ["https://:secret@example.com/", undefined],
    ["http://intranet/", undefined],
    ["http://example.com./", undefined],
    ["example.com", undefined],
    ["http://", undefined],
    ["   ", undefined],
  ])("%j gives %j", (input, expected) => {
    expect(normalizeLinkUrl(input)).toBe(expected);
  });

  it("takes anything as input without throwing", () => {
    expect(normalizeLinkUrl(undefined as unknown as string)).toBeUndefined();
    expect(normalizeLinkUrl({} as unknown as string)).toBeUndefined();
  });
});

describe("isPlausibleLinkHost", () => {
  it.each([
    ["example.com", true],
    ["localhost", true],
    ["a.localhost", true],
    ["[::1]", true],
    ["intranet", false],
    ["example.com.", false],
    ["", false],
  ])("%j is %s", (host, expected) => {
    expect(isPlausibleLinkHost(host)).toBe(expected);
  });
});

describe("trimUrlPunctuation", () => {
  it.each([
    ["https://a.com/x.", "https://a.com/x", "."],
    ["https://a.com/x?!", "https://a.com/x", "?!"],
    ["https://a.com/x).", "https://a.com/x", ")."],
    ["https://en.wikipedia.org/wiki/Foo_(bar)", "https://en.wikipedia.org/wiki/Foo_(bar)", ""],
    ["https://a.com/(x))", "https://a.com/(x)", ")"],
    ["https://a.com/x\"']", "https://a.com/x", "\"']"],
    ["https://a.com/x.)", "https://a.com/x.", ")"],
    ["https://a.com/x!).", "https://a.com/x!", ")."],
    [")", ")", ""],
    ["https://a.com/...x", "https://a.com/...x", ""],
  ])("%j splits into %j and %j", (match, url, trail) => {
    expect(trimUrlPunctuation(match)).toEqual({ url, trail });
  });
});

describe("parseMarkdownLink", () => {
  it.each([
    ["[Docs](https://Example.com)", { type: "link", value: "Docs", href: "https://example.com/" }],
    ["[a b](http://x.io/p?q=1)", { type: "link", value: "a b", href: "http://x.io/p?q=1" }],
    ["[x](javascript:alert(1))", undefined],
    ["[x](ftp://a.com)", undefined],
    ["[x](https://user:pw@a.com)", undefined],
    ["[x](https://intranet)", undefined],
    ["[x](https://a.com) tail", undefined],
    ["[](https://a.com)", undefined],
    ["[x](https://a .com)", undefined],
  ])("%j gives %j", (token, expected) => {
    expect(parseMarkdownLink(token)).toEqual(expected);
  });
});

function markupTokens(text: string): string[] {
  return [...text.matchAll(INLINE_MARKUP_PATTERN)].map((m) => m[0]);
}

describe("INLINE_MARKUP_PATTERN", () => {
  it.each([
    ["see [Docs](https://a.com) and **bold**, `code` or *it*", ["[Docs](https://a.com)", "**bold**", "`code`", "*it*"]],
    ["[x](ftp://a.com) **b**", ["**b**"]],
    ["a*b*c and **x*", ["*b*", "*x*"]],
    ["[[x](https://a.com)", ["[x](https://a.com)"]],
    ["[a [b](https://c.com)", ["[b](https://c.com)"]],
    ["``", []],
  ])("%j", (text, expected) => {
    expect(markupTokens(text)).toEqual(expected);
  });
});

describe("URL_PATTERN and splitLinks", () => {
  it("finds bare links at word boundaries only", () => {
    const text = "go http://a.com, WWW.b.org or xhttp://c.com and 'https://d.com/q' <http://e.com>";
    expect([...text.matchAll(URL_PATTERN)].map((m) => m[0])).toEqual([
      "http://a.com,",
      "WWW.b.org",
      "https://d.com/q",
      "http://e.com",
    ]);
  });

  it.each([
    ["a link before a closing bracket and a full stop", "(see https://a.com/x).", [
      { type: "text", value: "(see " },
      { type: "link", value: "https://a.com/x", href: "https://a.com/x" },
      { type: "text", value: ")." },
    ]],
    ["a balanced pair stays in the link", "https://en.wikipedia.org/wiki/Foo_(bar)", [
      { type: "link", value: "https://en.wikipedia.org/wiki/Foo_(bar)", href: "https://en.wikipedia.org/wiki/Foo_(bar)" },
    ]],
    ["www. gets https and a path", "at www.example.com.", [
      { type: "text", value: "at " },
      { type: "link", value: "www.example.com", href: "https://www.example.com/" },
      { type: "text", value: "." },
    ]],
    ["credentials and dotless hosts stay text", "https://u:p@a.com http://intranet/x ok", [
      { type: "text", value: "https://u:p@a.com http://intranet/x ok" },
    ]],
    ["two links", "http://a.io http://b.io", [
      { type: "link", value: "http://a.io", href: "http://a.io/" },
      { type: "text", value: " " },
      { type: "link", value: "http://b.io", href: "http://b.io/" },
    ]],
    ["no text", "", []],
  ])("%s", (_name, text, expected) => {
    expect(splitLinks(text)).toEqual(expected);
  });

  it("does not start where a caller's loop left the shared pattern", () => {
    URL_PATTERN.lastIndex = 12;
    expect(splitLinks("http://a.io and more")[0]).toEqual({ type: "link", value: "http://a.io", href: "http://a.io/" });
  });
});
