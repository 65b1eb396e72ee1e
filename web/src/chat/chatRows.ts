// The one record every message list draws from, ChatRow, and the ways to it: relay messages with
// their reactions, the harness transcript of a bot, and agent turns. Also the reaction summary of
// a row with the toggles the list applies before the relay confirms them, tool steps, the grouping
// of consecutive rows and the initials of an author. Everything here is pure.

import { normalizeReactionEmoji } from "./channels";
import type { MediaAttachment, RelayMessage, RelayReaction } from "./events";
import { parseMessageAttachments, stripAttachmentLines } from "./tags";
import { DEFAULT_MEMBER_LABEL } from "./memberLabels";

/** The message a row answers, as the row quotes it. */
export interface ReplyQuote {
  id: string;
  authorLabel: string;
  text: string;
  pubkey?: string;
}

/** One emoji on one message. */
export interface ReactionSummary {
  /** The normalised emoji; "+" for the like. */
  content: string;
  /** How many people reacted with it. */
  count: number;
  /** The member is among them. */
  reacted: boolean;
  /** The id of the member's own reaction event, when there is one. */
  eventId?: string;
}

export type ToolStepStatus = "running" | "fail" | "done" | (string & {});

export interface ToolStep {
  id: string;
  name: string;
  label: string;
  detail?: string;
  ok?: boolean;
  status: ToolStepStatus;
}

export interface ChatEmbed {
  kind: "image";
  src: string;
  title: string;
}

export interface ChatRow {
  id: string;
  align: "self" | "other";
  /** The author's key as sent (relay rows only). */
  authorId?: string;
  authorLabel: string;
  avatarInitials: string;
  /** Milliseconds. */
  createdAt?: number;
  text: string;
  attachments?: MediaAttachment[];
  replyTo?: ReplyQuote;
  /** The thread root: the "e" tag marked "root", else the row's own id. */
  rootId?: string;
  reactions?: ReactionSummary[];
  unreadable?: true;
  steps?: ToolStep[];
  embed?: ChatEmbed;
}

/** Rows further apart than this start a new group. */
export const MESSAGE_GROUP_GAP_MS = 300_000;
export const REPLY_QUOTE_MAX_LENGTH = 140;
export const TOOL_SNIPPET_MAX_LENGTH = 88;
export const UNREADABLE_MESSAGE_TEXT = "This message could not be read.";
export const EMPTY_ROWS: readonly ChatRow[] = Object.freeze([]);

/** Labels of the tools whose names do not read well when split into words. */
export const TOOL_LABELS: Readonly<Record<string, string>> = Object.freeze({
  gmail_list_messages: "List Gmail messages",
  gmail_get_message: "Get Gmail message",
  gmail_search_messages: "Search Gmail",
  calendar_list_events: "List calendar events",
  calendar_search_events: "Search calendar",
  calendar_get_event: "Get calendar event",
});

const AVATAR_PLACEHOLDER = "·";
const WHITE_SPACE = /\s+/g;

// ---- small helpers ----------------------------------------------------------------------------

/** Cuts `text` to `length` code units without leaving half of a surrogate pair at the end. */
function cutAt(text: string, length: number): string {
  const cut = text.slice(0, length);
  const last = cut.charCodeAt(cut.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? cut.slice(0, -1) : cut;
}

function collapse(text: string): string {
  return text.replace(WHITE_SPACE, " ").trim();
}

function quoteOf(text: string): string {
  const quote = collapse(text);
  return quote.length > REPLY_QUOTE_MAX_LENGTH ? `${cutAt(quote, REPLY_QUOTE_MAX_LENGTH - 1)}…` : quote;
}

function snippetOf(text: string): string {
  const snippet = collapse(text);
  return snippet.length > TOOL_SNIPPET_MAX_LENGTH ? `${cutAt(snippet, TOOL_SNIPPET_MAX_LENGTH - 1).trimEnd()}…` : snippet;
}

const isNonBlank = (value: unknown): value is string => typeof value === "string" && value.trim() !== "";

/** Milliseconds of a time in seconds or milliseconds; absent for nothing, non-finite or ≤ 0. */
export function toMillis(time: unknown): number | undefined {
  if (typeof time !== "number" || !Number.isFinite(time) || time <= 0) return undefined;
  return time < 1e12 ? time * 1000 : time;
}

/** Initials of a name: two letters of a single word, else the first letters of the first two. */
export function initialsOf(value: unknown): string {
  const words = String(value ?? "")
    .trim()
    .split(WHITE_SPACE)
    .filter(Boolean);
  if (words.length === 0) return "";
  if (words.length === 1) return Array.from(words[0] as string).slice(0, 2).join("").toUpperCase();
  return `${Array.from(words[0] as string)[0]}${Array.from(words[1] as string)[0]}`.toUpperCase();
}

/** The initials shown in a row's avatar: those of the label, else a middle dot. */
export function avatarOf(label: string): string {
  return initialsOf(label) || AVATAR_PLACEHOLDER;
}

/** True for the id of a message the relay has: non-empty and not a pending placeholder. */
export function isSentMessageId(id: unknown): boolean {
  return typeof id === "string" && id !== "" && !id.startsWith("pending:");
}

/** Whether `row` begins a new group after `previous`: no previous row, or more than 5 minutes later. */
export function startsNewMessageGroup(previous: Pick<ChatRow, "createdAt"> | null | undefined, row: Pick<ChatRow, "createdAt">): boolean {
  const at = toMillis(row.createdAt);
  if (at === undefined) return false;
  if (!previous) return true;
  const before = toMillis(previous.createdAt);
  if (before === undefined) return false;
  return at - before > MESSAGE_GROUP_GAP_MS;
}

// ---- reactions --------------------------------------------------------------------------------

/** A reaction as the summaries read it. */
export type ReactionInput = Pick<RelayReaction, "id" | "pubkey" | "content" | "targetEventId">;

const lower = (value: unknown): string => (typeof value === "string" ? value.toLowerCase() : "");

// Who is counted in each summary of a message, in the summaries' order: one author as a string,
// a few in a list, many in a set. Most summaries have a single reactor.
type Reactors = string | string[] | Set<string>;
const REACTORS_LIST_MAX = 16;

/** `reactors` with `author` counted, or undefined when the author was counted already. */
function withReactor(reactors: Reactors, author: string): Reactors | undefined {
  if (typeof reactors === "string") return reactors === author ? undefined : [reactors, author];
  if (Array.isArray(reactors)) {
    if (reactors.includes(author)) return undefined;
    if (reactors.length < REACTORS_LIST_MAX) reactors.push(author);
    else return new Set(reactors).add(author);
    return reactors;
  }
  return reactors.has(author) ? undefined : reactors.add(author);
}

/**
 * Reaction summaries by message id. A count is of people: the same author reacting twice with one
 * emoji on one message (two devices, a double click) counts once. Emojis keep the order in which
 * they first appear on each message.
 */
export function aggregateReactions(
  reactions: readonly ReactionInput[] | null | undefined,
  ownKey: string | null | undefined,
): Map<string, ReactionSummary[]> {
  const own = lower(ownKey);
  const summaries = new Map<string, ReactionSummary[]>();
  const reactorsOf = new Map<string, Reactors[]>();
  for (const reaction of reactions ?? []) {
    const target = reaction.targetEventId;
    if (typeof target !== "string" || target === "") continue;
    const emoji = normalizeReactionEmoji(reaction.content);
    const author = lower(reaction.pubkey);
    let summary: ReactionSummary;
    const list = summaries.get(target);
    if (!list) {
      // Made with their first element, the lists are no longer than they need to be.
      summary = { content: emoji, count: 1, reacted: false };
      summaries.set(target, [summary]);
      reactorsOf.set(target, [author]);
    } else {
      const reactors = reactorsOf.get(target) as Reactors[];
      // A message has few emojis: a scan finds the summary.
      let at = 0;
      while (at < list.length && (list[at] as ReactionSummary).content !== emoji) at += 1;
      if (at === list.length) {
        summary = { content: emoji, count: 1, reacted: false };
        list.push(summary);
        reactors.push(author);
      } else {
        summary = list[at] as ReactionSummary;
        const counted = withReactor(reactors[at] as Reactors, author);
        if (counted !== undefined) {
          reactors[at] = counted;
          summary.count += 1;
        }
      }
    }
    if (own !== "" && author === own) {
      summary.reacted = true;
      summary.eventId = reaction.id;
    }
  }
  return summaries;
}

/**
 * Every reaction of the member with that emoji on that message, in the order given. Withdrawing a
 * reaction deletes all of them, so that none is left to keep it counted.
 */
export function findOwnReactions<R extends ReactionInput>(
  reactions: readonly R[] | null | undefined,
  messageId: string,
  ownKey: string | null | undefined,
  emoji: string = "+",
): R[] {
  const own = lower(ownKey);
  if (own === "") return [];
  const wanted = normalizeReactionEmoji(emoji);
  return (reactions ?? []).filter(
    (r) => r.targetEventId === messageId && lower(r.pubkey) === own && normalizeReactionEmoji(r.content) === wanted,
  );
}

/** The member's first reaction with that emoji on that message. */
export function findOwnReaction<R extends ReactionInput>(
  reactions: readonly R[] | null | undefined,
  messageId: string,
  ownKey: string | null | undefined,
  emoji: string = "+",
): R | undefined {
  return findOwnReactions(reactions, messageId, ownKey, emoji)[0];
}

export type ReactionToggles = ReadonlyMap<string, boolean> | Readonly<Record<string, boolean>>;

function toggleEntries(toggles: ReactionToggles | null | undefined): Array<[string, boolean]> {
  if (!toggles) return [];
  return toggles instanceof Map ? [...toggles.entries()] : Object.entries(toggles as Record<string, boolean>);
}

/** The summaries with the member's not yet confirmed toggles (emoji → on/off) applied in order. */
export function applyReactionToggles(
  summaries: readonly ReactionSummary[] | null | undefined,
  toggles: ReactionToggles | null | undefined,
): ReactionSummary[] | undefined {
  const entries = toggleEntries(toggles);
  if (entries.length === 0) return (summaries as ReactionSummary[] | null | undefined) ?? undefined;
  let current: ReactionSummary[] = summaries ? [...summaries] : [];
  for (const [key, on] of entries) {
    const emoji = normalizeReactionEmoji(key);
    const existing = current.find((s) => s.content === emoji);
    const others = current.filter((s) => s !== existing);
    if (on) {
      const count = Math.max(1, (existing?.count ?? 0) + (existing?.reacted ? 0 : 1));
      const next: ReactionSummary = { content: emoji, count, reacted: true };
      if (existing?.eventId !== undefined) next.eventId = existing.eventId;
      current = [next, ...others];
    } else if (existing) {
      const count = existing.reacted ? existing.count - 1 : existing.count;
      current = count <= 0 ? others : [{ ...existing, count, reacted: false }, ...others];
    }
  }
  return current.length ? current : undefined;
}

// ---- relay messages ---------------------------------------------------------------------------

export type MemberLabeler = (key: string) => string;

type Tag = readonly unknown[];

function tagListOf(message: RelayMessage): readonly Tag[] | undefined {
  const tags = (message as { tags?: unknown }).tags;
  if (tags === undefined || tags === null) return [];
  return Array.isArray(tags) ? (tags as Tag[]) : undefined;
}

function eTagValue(tag: Tag): string | undefined {
  if (!Array.isArray(tag) || tag[0] !== "e") return undefined;
  const value = tag[1];
  return typeof value === "string" && value !== "" ? value : undefined;
}

/** The id of the message replied to: the first "e" marked "reply", else the first unmarked one. */
function replyTargetOf(tags: readonly Tag[]): string | undefined {
  let fallback: string | undefined;
  for (const tag of tags) {
    const value = eTagValue(tag);
    if (value === undefined) continue;
    const marker = tag[3];
    if (marker === "reply") return value;
    if (fallback === undefined && marker !== "root" && marker !== "mention") fallback = value;
  }
  return fallback;
}

function rootOf(tags: readonly Tag[]): string | undefined {
  for (const tag of tags) {
    const value = eTagValue(tag);
    if (value !== undefined && tag[3] === "root") return value;
  }
  return undefined;
}

/** The text a message shows, and its attachments; an unreadable one shows the placeholder. */
interface ReadMessage {
  tags: readonly Tag[];
  unreadable: boolean;
  attachments: readonly MediaAttachment[];
  text: string;
}

const NO_ATTACHMENTS: readonly MediaAttachment[] = Object.freeze([]);

function hasImetaTag(tags: readonly Tag[]): boolean {
  for (const tag of tags) if (Array.isArray(tag) && tag[0] === "imeta") return true;
  return false;
}

function readMessage(message: RelayMessage): ReadMessage {
  const listed = tagListOf(message);
  const tags = listed ?? [];
  const unreadable = message.unreadable === true || typeof message.content !== "string" || listed === undefined;
  if (unreadable) return { tags, unreadable, attachments: NO_ATTACHMENTS, text: UNREADABLE_MESSAGE_TEXT };
  // Attachments come only from "imeta" tags; without one the text is the content as it stands.
  if (!hasImetaTag(tags)) return { tags, unreadable, attachments: NO_ATTACHMENTS, text: message.content };
  const attachments = parseMessageAttachments({ tags: tags as string[][] });
  return { tags, unreadable, attachments, text: stripAttachmentLines(message.content, attachments) };
}

/**
 * One row per message, in the order given. Reply quotes are looked up by id among the same
 * messages; reactions are summarised once for all of them.
 */
export function buildChatRows(
  messages: readonly RelayMessage[],
  ownKey: string | null | undefined,
  label: MemberLabeler,
  reactions: readonly ReactionInput[] = [],
): ChatRow[] {
  const summaries = aggregateReactions(reactions, ownKey);
  const own = lower(ownKey);
  const indexById = new Map<string, number>();
  for (let i = 0; i < messages.length; i += 1) {
    const id = (messages[i] as RelayMessage).id;
    if (!indexById.has(id)) indexById.set(id, i);
  }
  // Many rows share an author, so their initials are worked out once per label.
  const initials = new Map<string, string>();
  const avatar = (authorLabel: string): string => {
    let value = initials.get(authorLabel);
    if (value === undefined) {
      value = avatarOf(authorLabel);
      initials.set(authorLabel, value);
    }
    return value;
  };
  // A reply usually quotes an earlier message, whose row already holds its text; a later one is
  // read when a reply first asks for it.
  const rows: ChatRow[] = new Array<ChatRow>(messages.length);
  const readAhead = new Map<number, string>();
  const shownText = (at: number, before: number): string => {
    if (at < before) return (rows[at] as ChatRow).text;
    let text = readAhead.get(at);
    if (text === undefined) {
      text = readMessage(messages[at] as RelayMessage).text;
      readAhead.set(at, text);
    }
    return text;
  };
  for (let i = 0; i < messages.length; i += 1) {
    const message = messages[i] as RelayMessage;
    const { tags, unreadable, attachments, text } = readMessage(message);
    const author = typeof message.pubkey === "string" ? message.pubkey : undefined;
    const authorLabel = label(author ?? "");
    const row: ChatRow = {
      id: message.id,
      align: own !== "" && lower(author) === own ? "self" : "other",
      authorLabel,
      avatarInitials: avatar(authorLabel),
      text,
      rootId: rootOf(tags) ?? message.id,
    };
    if (author !== undefined) row.authorId = author;
    const createdAt = toMillis(message.createdAt);
    if (createdAt !== undefined) row.createdAt = createdAt;
    if (attachments.length) row.attachments = attachments as MediaAttachment[];
    const target = replyTargetOf(tags);
    if (target !== undefined) {
      const at = indexById.get(target);
      if (at === undefined) {
        row.replyTo = { id: target, authorLabel: "message", text: "" };
      } else {
        const quoted = messages[at] as RelayMessage;
        const quotedAuthor = typeof quoted.pubkey === "string" ? quoted.pubkey : "";
        row.replyTo = { id: target, authorLabel: label(quotedAuthor), text: quoteOf(shownText(at, i)) };
        if (quotedAuthor) row.replyTo.pubkey = quotedAuthor;
      }
    }
    const rowReactions = summaries.get(message.id);
    if (rowReactions) row.reactions = rowReactions;
    if (unreadable) row.unreadable = true;
    rows[i] = row;
  }
  return rows;
}

// ---- tool steps -------------------------------------------------------------------------------

const UPPER_CASE_PARTS = new Set(["url", "id", "dm", "api"]);

/** A readable label for a tool name: the fixed table, else its parts as words. */
export function toolDisplayName(name: unknown): string {
  const trimmed = typeof name === "string" ? name.trim() : "";
  if (!trimmed) return "Tool";
  const fixed = TOOL_LABELS[trimmed];
  if (fixed !== undefined) return fixed;
  const words = trimmed
    .split(/[._-]/)
    .filter((part) => part !== "" && part.toLowerCase() !== "tool")
    .map((part) => {
      const lowered = part.toLowerCase();
      if (lowered === "gmail") return "Gmail";
      if (UPPER_CASE_PARTS.has(lowered)) return part.toUpperCase();
      return part.charAt(0).toUpperCase() + part.slice(1).toLowerCase();
    });
  // A name made only of "tool" parts reads as what it is.
  return words.length ? words.join(" ") : "Tool";
}

const TOOL_TRACE = /(?:^|\s)TOOL=/;
const COUNTED_LISTS: ReadonlyArray<readonly [string, string]> = [
  ["items", "result"],
  ["events", "event"],
  ["messages", "message"],
];

function parseObject(text: string): Record<string, unknown> | undefined {
  try {
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : undefined;
  } catch {
    return undefined;
  }
}

/** A short line about a tool's output, or nothing when there is nothing worth saying. */
export function toolStepSummary(text: unknown, ok?: boolean): string | undefined {
  const raw = typeof text === "string" ? text : "";
  const trimmed = raw.trim();
  if (ok === false && trimmed === "") return "Failed";
  if (trimmed === "" || (raw.length < 80 && TOOL_TRACE.test(raw))) return undefined;
  const fallback = ok === false ? "Failed" : "Done";
  if (trimmed.startsWith("{") || trimmed.startsWith("[")) {
    const object = parseObject(trimmed);
    if (!object) return fallback;
    if (isNonBlank(object.error)) return snippetOf(object.error);
    for (const [key, noun] of COUNTED_LISTS) {
      const list = object[key];
      if (Array.isArray(list)) return `${list.length} ${noun}${list.length === 1 ? "" : "s"}`;
    }
    if (isNonBlank(object.content)) return snippetOf(object.content);
    if (isNonBlank(object.summary)) return snippetOf(object.summary);
    return fallback;
  }
  return snippetOf(raw);
}

/** The status a step shows: its own when it has one, else "fail" or "done" by its outcome. */
export function toolStepStatus(step: { status?: unknown; ok?: unknown }): ToolStepStatus {
  if (typeof step.status === "string" && step.status !== "") return step.status;
  return step.ok === false ? "fail" : "done";
}

// ---- harness transcripts ----------------------------------------------------------------------

/** What a harness transcript entry's tool call carries. */
export interface TranscriptTool {
  name?: string;
  ok?: boolean;
  error?: string;
  status?: string;
}

/** One entry of a bot's harness transcript. */
export interface TranscriptEntry {
  id: string;
  kind?: string;
  role?: string;
  text?: string;
  tool?: TranscriptTool;
}

function stepOfActivity(entry: TranscriptEntry): ToolStep {
  const tool = entry.tool;
  const text = typeof entry.text === "string" ? entry.text : "";
  const name = (isNonBlank(tool?.name) && tool.name) || text || "step";
  const ok = typeof tool?.ok === "boolean" ? tool.ok : undefined;
  const step: ToolStep = {
    id: entry.id,
    name,
    label: toolDisplayName(name),
    status: ok === undefined ? "running" : toolStepStatus({ status: tool?.status, ok }),
  };
  const detail = (isNonBlank(tool?.error) && tool.error) || toolStepSummary(text, ok);
  if (detail !== undefined) step.detail = detail;
  if (ok !== undefined) step.ok = ok;
  return step;
}

/** Rows of a harness transcript: tool steps and screenshots go with the agent's next text. */
export function transcriptToChatRows(
  entries: readonly TranscriptEntry[] | null | undefined,
  agentLabel: string,
  ownLabel: string,
): ChatRow[] {
  const rows: ChatRow[] = [];
  let steps: ToolStep[] = [];
  let image: ChatEmbed | undefined;
  for (const entry of entries ?? []) {
    if (entry.kind === "activity") {
      steps.push(stepOfActivity(entry));
    } else if (entry.kind === "screen") {
      if (isNonBlank(entry.text)) image = { kind: "image", src: entry.text.trim(), title: "Screenshot" };
    } else if (entry.kind === "text") {
      const text = typeof entry.text === "string" ? entry.text : "";
      if (entry.role === "user") {
        rows.push({ id: entry.id, align: "self", authorLabel: ownLabel, avatarInitials: avatarOf(ownLabel), text });
        continue;
      }
      const row: ChatRow = { id: entry.id, align: "other", authorLabel: agentLabel, avatarInitials: avatarOf(agentLabel), text };
      if (steps.length) row.steps = steps;
      if (image) row.embed = image;
      rows.push(row);
      steps = [];
      image = undefined;
    }
  }
  return rows;
}

/** The tool steps of the agent's turn in progress: those after its last text, or absent. */
export function transcriptToolSteps(entries: readonly TranscriptEntry[] | null | undefined): ToolStep[] | undefined {
  let steps: ToolStep[] = [];
  for (const entry of entries ?? []) {
    if (entry.kind === "activity") steps.push(stepOfActivity(entry));
    else if (entry.kind === "text" && entry.role !== "user") steps = [];
  }
  return steps.length ? steps : undefined;
}

// ---- agent turns ------------------------------------------------------------------------------

/** A step of an agent turn as the presenter sends it. */
export interface AgentTurnStep {
  id: string;
  name: string;
  ok?: boolean;
  detail?: string;
  status?: string;
}

/**
 * What an agent conversation shows per turn. The role is "user" for the member, "bot" for the
 * agent, "member" for anyone else writing in the agent's channel (shown under `authorLabel`).
 */
export interface AgentTurn {
  id: string;
  role: "user" | "bot" | "member" | (string & {});
  kind?: string;
  text?: string;
  /** Milliseconds (seconds are accepted). */
  at?: number;
  roomEventId?: string;
  replyTo?: ReplyQuote;
  reactions?: ReactionSummary[];
  steps?: AgentTurnStep[];
  /** Files the message carried (turns read from relay messages). */
  attachments?: MediaAttachment[];
  /** The author's key (turns read from relay messages), for replies and reactions that name it. */
  authorId?: string;
  /** The label of another member's turn. */
  authorLabel?: string;
}

/** The label a turn is shown under: the member's own, the agent's, or another member's (never the agent's). */
function turnAuthorLabel(turn: AgentTurn, agentLabel: string, ownLabel: string): string {
  if (turn.role === "user") return ownLabel;
  if (turn.role === "member") return turn.authorLabel?.trim() || DEFAULT_MEMBER_LABEL;
  return agentLabel;
}

/** One row per agent turn. */
export function agentTurnsToRows(turns: readonly AgentTurn[] | null | undefined, agentLabel: string, ownLabel: string): ChatRow[] {
  return (turns ?? []).map((turn) => {
    const authorLabel = turnAuthorLabel(turn, agentLabel, ownLabel);
    const row: ChatRow = {
      id: turn.id,
      align: turn.role === "user" ? "self" : "other",
      authorLabel,
      avatarInitials: avatarOf(authorLabel),
      text: typeof turn.text === "string" ? turn.text : "",
    };
    const createdAt = toMillis(turn.at);
    if (createdAt !== undefined) row.createdAt = createdAt;
    if (turn.replyTo) row.replyTo = turn.replyTo;
    if (turn.reactions) row.reactions = turn.reactions;
    if (turn.attachments?.length) row.attachments = turn.attachments;
    if (turn.authorId) row.authorId = turn.authorId;
    if (turn.role === "bot" && turn.steps?.length) {
      row.steps = turn.steps.map((step) => ({ ...step, label: toolDisplayName(step.name), status: toolStepStatus(step) }));
    }
    return row;
  });
}
