// The rows an agent chat panel draws: the conversation's rows with the member's reaction changes
// laid over them at once, and the pending own row at the end until its echo arrives. Pure.
import { normalizeReactionEmoji } from "../../chat/channels";
import { applyReactionToggles, type ChatRow } from "../../chat/chatRows";
import { matchesPendingMessage, pendingRow, type PendingMessage } from "../../shell/composer/pendingMessage";

/** Row id to emoji to whether the member now reacts with it. */
export type ReactionOverrides = ReadonlyMap<string, ReadonlyMap<string, boolean>>;

export const NO_OVERRIDES: ReactionOverrides = new Map();

/** The overrides with the member's choice of `emoji` on `row` (as drawn) added: the opposite of its own reaction now. */
export function withReactionOverride(overrides: ReactionOverrides, row: Pick<ChatRow, "id" | "reactions">, emoji: string): ReactionOverrides {
  const content = normalizeReactionEmoji(emoji);
  const reacted = row.reactions?.some((r) => r.content === content && r.reacted) ?? false;
  const next = new Map(overrides);
  next.set(row.id, new Map(overrides.get(row.id)).set(content, !reacted));
  return next;
}

/**
 * Takes back a choice the service refused: the row's `content` shows again as it did before the
 * click (not `chosen`), unless a later click has changed it since.
 */
export function withoutReactionOverride(overrides: ReactionOverrides, rowId: string, content: string, chosen: boolean): ReactionOverrides {
  const own = overrides.get(rowId);
  if (own?.get(content) !== chosen) return overrides;
  const next = new Map(overrides);
  next.set(rowId, new Map(own).set(content, !chosen));
  return next;
}

function withOverrides(rows: readonly ChatRow[], overrides: ReactionOverrides): readonly ChatRow[] {
  if (overrides.size === 0) return rows;
  return rows.map((row) => {
    const own = overrides.get(row.id);
    if (!own) return row;
    const next: ChatRow = { ...row };
    const summaries = applyReactionToggles(row.reactions, own);
    if (summaries) next.reactions = summaries;
    else delete next.reactions;
    return next;
  });
}

/**
 * Whether the pending message is among the rows. Only a row that was not there when the send
 * began counts: the same text sent twice keeps its second pending row until the second copy comes.
 */
export function pendingArrived(rows: readonly ChatRow[], pending: PendingMessage | null): boolean {
  if (pending === null) return false;
  return rows.some((row) => !pending.priorMessageIds?.has(row.id) && matchesPendingMessage(row, pending));
}

/** The rows as drawn; `pending` is the pending message while it has not arrived. */
export function panelRows(
  rows: readonly ChatRow[],
  pending: PendingMessage | null,
  ownLabel: string,
  overrides: ReactionOverrides,
): readonly ChatRow[] {
  const shown = withOverrides(rows, overrides);
  return pending === null ? shown : [...shown, pendingRow(pending, ownLabel)];
}
