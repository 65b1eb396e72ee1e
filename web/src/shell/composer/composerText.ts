// Text edits of the composer: inserting at the selection, wrapping it in format markers, and the
// "@" mention query before the caret. Everything here is pure; offsets are UTF-16 indices, as a
// textarea's selection reports them.

/** A draft after an edit, with the selection to set. */
export interface TextEdit {
  text: string;
  start: number;
  end: number;
}

export interface MentionCandidate {
  id: string;
  label: string;
}

/** The query after an "@" before the caret, and where that "@" is. */
export interface MentionQuery {
  query: string;
  /** Offset of the "@". */
  start: number;
}

export type FormatKind = "bold" | "italic" | "code";

export const FORMAT_MARKERS: Readonly<Record<FormatKind, { before: string; after: string }>> = Object.freeze({
  bold: { before: "**", after: "**" },
  italic: { before: "*", after: "*" },
  code: { before: "`", after: "`" },
});

function clampRange(text: string, start: number, end: number): [number, number] {
  const from = Math.max(0, Math.min(start, text.length));
  const to = Math.max(from, Math.min(end, text.length));
  return [from, to];
}

/** Replaces the range by `insert`; the caret lands right after it. */
export function insertAtSelection(text: string, insert: string, start: number, end: number): TextEdit {
  const [from, to] = clampRange(text, start, end);
  const caret = from + insert.length;
  return { text: text.slice(0, from) + insert + text.slice(to), start: caret, end: caret };
}

/**
 * Puts the selected text between the markers. With an empty selection the caret lands between
 * them, otherwise after the closing marker.
 */
export function wrapSelection(text: string, start: number, end: number, before: string, after: string): TextEdit {
  const [from, to] = clampRange(text, start, end);
  const next = text.slice(0, from) + before + text.slice(from, to) + after + text.slice(to);
  const caret = from === to ? from + before.length : to + before.length + after.length;
  return { text: next, start: caret, end: caret };
}

/** "@" + the trimmed label + a blank; "@" alone for a blank label. */
export function mentionToken(label: string): string {
  const name = label.trim();
  return name === "" ? "@" : `@${name} `;
}

// What may stand right before an "@" that opens a mention (besides whitespace and the start).
const MENTION_OPENERS = new Set(["(", "[", "{", "'", '"', "`"]);

/** The mention being typed at the caret, or null (an "@" inside a word, or whitespace after it). */
export function activeMentionQuery(text: string, caret: number): MentionQuery | null {
  const before = text.slice(0, Math.max(0, Math.min(caret, text.length)));
  const at = before.lastIndexOf("@");
  if (at < 0) return null;
  if (at > 0) {
    const previous = before[at - 1] as string;
    if (!/\s/.test(previous) && !MENTION_OPENERS.has(previous)) return null;
  }
  const query = before.slice(at + 1);
  if (/\s/.test(query)) return null;
  return { query, start: at };
}

/** All candidates for a blank query, else those whose label contains it (case-insensitive). */
export function filterMentionCandidates<C extends MentionCandidate>(candidates: readonly C[], query: string | null | undefined): C[] {
  const needle = (query ?? "").trim().toLowerCase();
  if (needle === "") return [...candidates];
  return candidates.filter((candidate) => candidate.label.toLowerCase().includes(needle));
}

/** "Message " + the trimmed name, or "Message…" without one. */
export function composerPlaceholder(name: string | null | undefined): string {
  const label = (name ?? "").trim();
  return label === "" ? "Message…" : `Message ${label}`;
}

/**
 * The draft after choosing a mention: with an active query at the caret, its "@" and letters
 * are replaced by the token; otherwise the token goes in at the selection.
 */
export function applyMention(text: string, start: number, end: number, label: string): TextEdit {
  const active = activeMentionQuery(text, start);
  if (active === null) return insertAtSelection(text, mentionToken(label), start, end);
  return insertAtSelection(text, mentionToken(label), active.start, Math.max(start, end));
}
