// Message edits applied before rows are built: an edit counts only when it comes from the message's
// own author and names the message's channel (or none); the latest such edit wins.
import { buildChatRows, type ChatRow, type MemberLabeler, type ReactionInput } from "./chatRows";
import type { MessageEdit, RelayMessage } from "./events";

const keyOf = (value: unknown) => (typeof value === "string" ? value.trim().toLowerCase() : "");

/**
 * The messages with their author's latest edit applied. Messages without an edit are returned as
 * they are (same objects), so memoised rows of untouched messages stay put.
 */
export function applyEditsToMessages(messages: readonly RelayMessage[], edits: readonly MessageEdit[] | null | undefined): RelayMessage[] {
  if (!edits || edits.length === 0) return messages.slice();
  const byTarget = new Map<string, MessageEdit[]>();
  for (const edit of edits) {
    if (!edit || typeof edit.targetId !== "string" || typeof edit.content !== "string") continue;
    const list = byTarget.get(edit.targetId);
    if (list) list.push(edit);
    else byTarget.set(edit.targetId, [edit]);
  }
  return messages.map((message) => {
    const candidates = byTarget.get(message.id);
    if (!candidates) return message;
    const author = keyOf(message.pubkey);
    let chosen: MessageEdit | undefined;
    for (const edit of candidates) {
      if (edit.channelId && message.channelId && edit.channelId !== message.channelId) continue;
      if (author === "" || keyOf(edit.pubkey) !== author) continue;
      const at = Number.isFinite(edit.createdAt) ? edit.createdAt : 0;
      const best = chosen && Number.isFinite(chosen.createdAt) ? chosen.createdAt : 0;
      if (!chosen || at >= best) chosen = edit;
    }
    return chosen && chosen.content !== message.content ? { ...message, content: chosen.content } : message;
  });
}

/** Rows of a channel with the edits of its authors applied. */
export function buildChatRowsWithEdits(
  messages: readonly RelayMessage[],
  ownKey: string | null | undefined,
  label: MemberLabeler,
  reactions: readonly ReactionInput[] = [],
  edits: readonly MessageEdit[] | null | undefined = [],
): ChatRow[] {
  return buildChatRows(applyEditsToMessages(messages, edits), ownKey, label, reactions);
}

const NO_LABEL: MemberLabeler = () => "";

/** The text a message shows on its own (previews): its row's text, or "" when there is none. */
export function renderMessageText(message: RelayMessage | null | undefined): string {
  if (!message) return "";
  return buildChatRows([message], undefined, NO_LABEL)[0]?.text ?? "";
}
