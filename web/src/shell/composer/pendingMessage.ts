// The member's own message between pressing Send and the relay's echo: its record, the own row the
// list shows meanwhile, the matchers that recognise the echo, and how a failed send is merged back
// into a draft the member may have changed since. Everything here is pure.

import { avatarOf, type ChatRow, type ReplyQuote } from "../../chat/chatRows";
import type { MediaAttachment, RelayMessage } from "../../chat/events";
import { MAX_ATTACHMENTS_PER_MESSAGE } from "../../chat/media/constants";
import { buildMessageContent, parseMessageAttachments, stripAttachmentLines } from "../../chat/tags";

/** What the composer replies to: the quoted row, with its thread root. */
export interface ComposerReplyTarget extends ReplyQuote {
  /** The thread root of the message answered (its own id when it has none). */
  rootId?: string;
  /** The message goes into the open thread of `id` without answering one message: no quote. */
  threadOnly?: boolean;
}

export interface PendingMessage {
  /** The trimmed text. */
  content: string;
  /** Present only when there are any. */
  attachments?: MediaAttachment[];
  /** The content as published: the text and one line per attachment. */
  publishedContent: string;
  replyTo?: ComposerReplyTarget;
  /**
   * Ids of the channel's messages when the send began: none of them can be the echo, so sending
   * a text that is already in the channel still shows its pending row until the new copy comes.
   */
  priorMessageIds?: ReadonlySet<string>;
}

export function publishedContentOf(text: string, attachments: readonly MediaAttachment[] = []): string {
  return buildMessageContent(text, attachments).content;
}

export function createPendingMessage(
  text: string,
  attachments: readonly MediaAttachment[],
  replyTo: ComposerReplyTarget | null | undefined,
  priorMessageIds?: Iterable<string>,
): PendingMessage {
  const pending: PendingMessage = { content: text, publishedContent: publishedContentOf(text, attachments) };
  if (attachments.length > 0) pending.attachments = attachments.map((a) => ({ ...a }));
  if (replyTo) pending.replyTo = replyTo;
  if (priorMessageIds) pending.priorMessageIds = new Set(priorMessageIds);
  return pending;
}

/** "pending:" + the content + ":" + the first attachment's URL (empty without attachments). */
export function pendingMessageId(pending: Pick<PendingMessage, "content" | "attachments">): string {
  return `pending:${pending.content}:${pending.attachments?.[0]?.url ?? ""}`;
}

const isFullHash = (hash: unknown): hash is string => typeof hash === "string" && hash.length === 64;

/**
 * With no pending attachments the found message must have none; otherwise every pending one must
 * be among the found ones, by equal non-empty URL or equal 64-character hash.
 */
export function attachmentsMatch(
  found: readonly MediaAttachment[] | null | undefined,
  pending: readonly MediaAttachment[] | null | undefined,
): boolean {
  const have = found ?? [];
  const want = pending ?? [];
  if (want.length === 0) return have.length === 0;
  return want.every((p) =>
    have.some((f) => (p.url !== "" && f.url === p.url) || (isFullHash(p.sha256) && f.sha256?.toLowerCase() === p.sha256.toLowerCase())),
  );
}

/** Whether a relay message is the echo of the pending one (by the own key when there is one). */
export function messageMatchesPending(
  message: Pick<RelayMessage, "id" | "pubkey" | "content" | "tags">,
  pending: PendingMessage,
  ownKey: string | null | undefined,
): boolean {
  if (pending.priorMessageIds?.has(message.id)) return false;
  const own = (ownKey ?? "").trim().toLowerCase();
  if (own !== "" && message.pubkey.trim().toLowerCase() !== own) return false;
  if (message.content === pending.publishedContent) return true;
  const found = parseMessageAttachments(message);
  return stripAttachmentLines(message.content, found) === pending.content && attachmentsMatch(found, pending.attachments);
}

/** For lists of rows (the agent conversation views): an own row with the pending text and files. */
export function matchesPendingMessage(row: Pick<ChatRow, "align" | "text" | "attachments">, pending: PendingMessage): boolean {
  return row.align === "self" && row.text === pending.content && attachmentsMatch(row.attachments, pending.attachments);
}

/**
 * The own row shown at the end of the list until the echo arrives; it has no actions. A reply
 * carries its thread root, so it shows in the open thread it was written in.
 */
export function pendingRow(pending: PendingMessage, ownLabel: string | null | undefined): ChatRow {
  const label = ownLabel ?? "";
  const row: ChatRow = {
    id: pendingMessageId(pending),
    align: "self",
    authorLabel: label,
    avatarInitials: avatarOf(label),
    text: pending.content,
  };
  if (pending.attachments) row.attachments = pending.attachments.map((a) => ({ ...a }));
  if (pending.replyTo) {
    if (!pending.replyTo.threadOnly) row.replyTo = pending.replyTo;
    row.rootId = pending.replyTo.rootId || pending.replyTo.id;
  }
  return row;
}

/** The rows with the pending row appended while its echo is not among the messages. */
export function withPendingRow(rows: readonly ChatRow[], pending: PendingMessage | null, echoed: boolean, ownLabel: string | null | undefined): readonly ChatRow[] {
  return pending === null || echoed ? rows : [...rows, pendingRow(pending, ownLabel)];
}

/** The text of a failed send given back: it comes first, then a line break and what was typed since. */
export function restoredDraft(failedText: string, currentDraft: string): string {
  if (currentDraft.trim() === "") return failedText;
  if (failedText === "") return currentDraft;
  return `${failedText}\n${currentDraft}`;
}

/** Attachments given back before those added since, without repeats, at most 8. */
export function mergeAttachments(restored: readonly MediaAttachment[], current: readonly MediaAttachment[]): MediaAttachment[] {
  const merged: MediaAttachment[] = [];
  const urls = new Set<string>();
  for (const attachment of [...restored, ...current]) {
    if (urls.has(attachment.url)) continue;
    urls.add(attachment.url);
    merged.push(attachment);
  }
  return merged.slice(0, MAX_ATTACHMENTS_PER_MESSAGE);
}
