// Agent and brain answers carry conventions of their own: markers naming the tools used, angle
// brackets escaped with backslashes, numbered items and e-mail summaries run together on one line.
// These functions turn such an answer into display text and a list of tool traces. They run on
// every chat message on every render, so each pattern matches in time linear in the text's length
// (a repetition is never followed by one that can match the same characters, or can only start
// where the run it scans starts), and none of them throws.

/** One tool an answer names: "tool-<n>-<name>", n counting markers from 1 in text order. */
export interface ToolTrace {
  id: string;
  label: string;
}

export interface BrainAnswer {
  text: string;
  toolTraces: ToolTrace[];
}

/** A tool marker: the start of the text or one white-space character, "TOOL=" and the tool name. */
export const TOOL_TRACE_PATTERN = /(?:^|\s)TOOL=([\w.-]+)/g;

/**
 * The blanks and tabs between a value and the next e-mail label (From, To, Date, Subject, Snippet,
 * Preview, in any case, then ": "). The look-behind after the first blank lets a match start only
 * at the start of a run, after a character that is not white space.
 */
export const EMAIL_LABEL_GAP_PATTERN = /[ \t](?<=\S[ \t])[ \t]*(?=(?:from|to|date|subject|snippet|preview): )/gi;

// A run of two or more blanks and tabs, with the line break after it when there is one, or a single
// blank or tab before a line break. Matching the break as an optional part (rather than requiring
// it) means a run is read once whatever follows it; a lone blank inside a line does not match.
const BLANK_RUN = /[ \t](?:[ \t]+(\n)?|(\n))/g;
// A run of backslashes, with the angle bracket after it when there is one (same reason).
const BACKSLASH_RUN = /\\+([<>])?/g;
const NUMBERED_ITEMS = /(?:^|\s)\d{1,2}\. .+\s\d{1,2}\. /;
const EMAIL_HEADER_LABEL = /(?:From|Subject|Date|Snippet|Preview):/;
const BLANK_BEFORE_NUMBER = / (?=\d{1,2}\. )/g;
const EXTRA_LINE_BREAKS = /\n{3,}/g;

/**
 * `text.replace(pattern, replacer)` for a global pattern, built by appending: the engine's own
 * replace with a function grows worse than linearly on texts with tens of thousands of matches.
 */
function replaceEach(text: string, pattern: RegExp, replacer: (match: RegExpExecArray) => string): string {
  let result = "";
  let last = 0;
  let matched = false;
  pattern.lastIndex = 0;
  for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
    matched = true;
    result += text.slice(last, match.index) + replacer(match);
    last = pattern.lastIndex;
    if (match[0] === "") pattern.lastIndex += 1;
  }
  pattern.lastIndex = 0;
  return matched ? result + text.slice(last) : text;
}

/** Removes the tool markers and tidies the blanks they leave; the markers become traces. */
export function extractToolTraces(text: string): BrainAnswer {
  const source = typeof text === "string" ? text : "";
  const toolTraces: ToolTrace[] = [];
  const stripped = !source.includes("TOOL=")
    ? source
    : replaceEach(source, TOOL_TRACE_PATTERN, (marker) => {
        const name = marker[1] as string;
        toolTraces.push({ id: `tool-${toolTraces.length + 1}-${name}`, label: name });
        return " ";
      });
  // A run before a line break goes; any other run of two or more becomes one blank.
  const tidied = replaceEach(stripped, BLANK_RUN, (run) => (run[1] || run[2] ? "\n" : " "));
  return { text: tidied.trim(), toolTraces };
}

/** Drops the backslashes written before "<" and ">"; the brackets stay. */
export function unescapeAngleBrackets(text: string): string {
  if (typeof text !== "string") return "";
  if (!text.includes("\\")) return text;
  return replaceEach(text, BACKSLASH_RUN, (run) => run[1] ?? run[0]);
}

/** True when a numbered item ("1. ") is followed on its line by more text and a second item. */
export function hasInlineNumberedItems(text: string): boolean {
  return typeof text === "string" && NUMBERED_ITEMS.test(text);
}

/** True when the text holds a label From, Subject, Date, Snippet or Preview with its colon. */
export function hasEmailHeaderLabels(text: string): boolean {
  return typeof text === "string" && EMAIL_HEADER_LABEL.test(text);
}

/** Puts run-together numbered items and e-mail labels on lines of their own. */
export function reflowAnswerText(text: string): string {
  if (typeof text !== "string") return "";
  let result = text;
  if (hasInlineNumberedItems(result) || hasEmailHeaderLabels(result)) {
    result = result.replace(BLANK_BEFORE_NUMBER, "\n");
  }
  result = result.replace(EMAIL_LABEL_GAP_PATTERN, "\n");
  if (result.includes("\n\n\n")) result = result.replace(EXTRA_LINE_BREAKS, "\n\n");
  return result.trim();
}

/** Display text and tool traces of an answer; anything that is not a text reads as empty. */
export function parseBrainAnswer(text: unknown): BrainAnswer {
  const { text: stripped, toolTraces } = extractToolTraces(typeof text === "string" ? text : "");
  return { text: reflowAnswerText(unescapeAngleBrackets(stripped)), toolTraces };
}
