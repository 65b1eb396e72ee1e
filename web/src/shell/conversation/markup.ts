// Message text as blocks and spans: paragraphs, ordered and bullet lists (items that read as an
// e-mail summary become cards), and inline bold, italic, code and vetted links. The result is data
// the renderer turns into elements; no text ever becomes markup of the document.
import { INLINE_MARKUP_PATTERN, parseMarkdownLink, splitLinks } from "../../chat/links";

export type InlineSpan =
  | { type: "text" | "bold" | "italic" | "code"; value: string }
  | { type: "link"; value: string; href: string; style?: "bold" | "italic" };

export interface EmailCardFields {
  subject?: string;
  from?: string;
  date?: string;
  snippet?: string;
}

export interface ListItem {
  spans: InlineSpan[];
  email?: EmailCardFields;
}

export type MessageBlock = { type: "paragraph"; spans: InlineSpan[] } | { type: "list"; ordered: boolean; items: ListItem[] };

export interface ListItemMarker {
  ordered: boolean;
  /** The line after the marker. */
  rest: string;
}

// A marker with nothing after it also starts an item: the answer reflow puts e-mail labels that
// followed a marker ("1. From: …") on lines of their own, leaving the marker alone on its line.
const ORDERED_ITEM = /^ {0,3}\d+\.(?:\s+|$)/;
const BULLET_ITEM = /^ {0,3}[-*+](?:\s+|$)/;

/** Whether a line starts a list item, and of which kind. */
export function listItemMarker(line: string): ListItemMarker | undefined {
  const ordered = ORDERED_ITEM.exec(line);
  if (ordered) return { ordered: true, rest: line.slice(ordered[0].length) };
  const bullet = BULLET_ITEM.exec(line);
  if (bullet) return { ordered: false, rest: line.slice(bullet[0].length) };
  return undefined;
}

const isBlank = (line: string) => line.trim() === "";

/** The text split into paragraphs and lists. */
export function parseMessageBlocks(text: string): MessageBlock[] {
  const lines = (typeof text === "string" ? text : "").replace(/\r\n/g, "\n").split("\n");
  const blocks: MessageBlock[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i] as string;
    if (isBlank(line)) {
      i += 1;
      continue;
    }
    let marker = listItemMarker(line);
    if (!marker) {
      const start = i;
      while (i < lines.length && !isBlank(lines[i] as string) && !listItemMarker(lines[i] as string)) i += 1;
      blocks.push({ type: "paragraph", spans: parseInlineSpans(lines.slice(start, i).join("\n")) });
      continue;
    }
    const ordered = marker.ordered;
    const items: ListItem[] = [];
    while (marker && marker.ordered === ordered) {
      const parts = [marker.rest.trim()];
      i += 1;
      while (i < lines.length && !isBlank(lines[i] as string) && !listItemMarker(lines[i] as string)) {
        parts.push((lines[i] as string).trim());
        i += 1;
      }
      const itemText = parts.filter((part, at) => at > 0 || part !== "").join("\n");
      const item: ListItem = { spans: parseInlineSpans(itemText) };
      const email = parseEmailCard(itemText);
      if (email) item.email = email;
      items.push(item);
      // The list goes on past blank lines only into another item of its kind.
      let next = i;
      while (next < lines.length && isBlank(lines[next] as string)) next += 1;
      const following = next < lines.length ? listItemMarker(lines[next] as string) : undefined;
      if (following && following.ordered === ordered) {
        i = next;
        marker = following;
      } else {
        marker = undefined;
      }
    }
    blocks.push({ type: "list", ordered, items });
  }
  return blocks;
}

const EMAIL_FIELD = /^(from|date|subject|snippet|preview)\s*:(.*)$/i;
const TITLE_LINE = /^\*\*([^*]+)\*\*$/;

/** An e-mail summary read from a list item, when it names at least two of sender, date, subject and snippet. */
export function parseEmailCard(itemText: string): EmailCardFields | undefined {
  if (typeof itemText !== "string" || itemText === "") return undefined;
  const found: Record<string, string> = {};
  const lines = itemText.split("\n");
  lines.forEach((line) => {
    const match = EMAIL_FIELD.exec(line.trim());
    if (!match) return;
    const field = (match[1] as string).toLowerCase();
    if (!(field in found)) found[field] = (match[2] as string).trim();
  });
  const title = TITLE_LINE.exec((lines[0] ?? "").trim())?.[1]?.trim();
  const card: EmailCardFields = {};
  const subject = found.subject || title;
  if (subject) card.subject = subject;
  if (found.from) card.from = found.from;
  if (found.date) card.date = found.date;
  const snippet = found.snippet || found.preview;
  if (snippet) card.snippet = snippet;
  return Object.keys(card).length >= 2 ? card : undefined;
}

function pushText(spans: InlineSpan[], value: string, style: "text" | "bold" | "italic") {
  if (!value) return;
  for (const token of splitLinks(value)) {
    if (token.type === "link") spans.push(style === "text" ? token : { ...token, style });
    else spans.push({ type: style, value: token.value });
  }
}

/**
 * Inline spans of a text: markdown links whose target passes vetting, bold, code and italic runs,
 * and bare links. A markdown link that fails vetting stays text as written.
 */
export function parseInlineSpans(text: string): InlineSpan[] {
  const spans: InlineSpan[] = [];
  if (typeof text !== "string" || text === "") return spans;
  let plain = "";
  let last = 0;
  INLINE_MARKUP_PATTERN.lastIndex = 0;
  for (const match of text.matchAll(INLINE_MARKUP_PATTERN)) {
    const token = match[0];
    plain += text.slice(last, match.index);
    last = match.index + token.length;
    if (token.startsWith("[")) {
      const link = parseMarkdownLink(token);
      if (!link) {
        plain += token;
        continue;
      }
      pushText(spans, plain, "text");
      plain = "";
      spans.push(link);
      continue;
    }
    pushText(spans, plain, "text");
    plain = "";
    if (token.startsWith("**")) pushText(spans, token.slice(2, -2), "bold");
    else if (token.startsWith("`")) spans.push({ type: "code", value: token.slice(1, -1) });
    else pushText(spans, token.slice(1, -1), "italic");
  }
  plain += text.slice(last);
  pushText(spans, plain, "text");
  return spans;
}
