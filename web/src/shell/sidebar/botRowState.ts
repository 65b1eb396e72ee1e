// What the member did to bot rows during this page's life: pinned, hidden, marked read or unread.
// Kept for the page, across community switches, and never stored.
import { createStore, useStore } from "../../platform/store";

export interface BotRowState {
  pinned: ReadonlySet<string>;
  hidden: ReadonlySet<string>;
  forcedRead: ReadonlySet<string>;
  forcedUnread: ReadonlySet<string>;
}

const emptyState = (): BotRowState => ({ pinned: new Set(), hidden: new Set(), forcedRead: new Set(), forcedUnread: new Set() });

export const botRowState = createStore<BotRowState>(emptyState);

function changed(set: ReadonlySet<string>, id: string, present: boolean): ReadonlySet<string> {
  const next = new Set(set);
  if (present) next.add(id);
  else next.delete(id);
  return next;
}

export function setBotPinned(id: string, pinned: boolean): void {
  botRowState.update((s) => ({ ...s, pinned: changed(s.pinned, id, pinned) }));
}

/** Hides the bot's row for the rest of the page's life; a blank id is ignored. */
export function hideBotRow(id: string): void {
  if (id.trim() === "") return;
  botRowState.update((s) => ({ ...s, hidden: changed(s.hidden, id, true) }));
}

export function markBotRead(id: string): void {
  botRowState.update((s) => ({ ...s, forcedRead: changed(s.forcedRead, id, true), forcedUnread: changed(s.forcedUnread, id, false) }));
}

export function markBotUnread(id: string): void {
  botRowState.update((s) => ({ ...s, forcedUnread: changed(s.forcedUnread, id, true), forcedRead: changed(s.forcedRead, id, false) }));
}

/** Back to the empty state (tests). */
export function resetBotRowState(): void {
  botRowState.set(emptyState());
}

export function useBotRowState(): BotRowState {
  return useStore(botRowState);
}

/** Marked unread wins, then marked read; otherwise any unread message. */
export function isBotRowUnread(state: BotRowState, id: string, unreadCount: number | null | undefined): boolean {
  if (state.forcedUnread.has(id)) return true;
  if (state.forcedRead.has(id)) return false;
  return (unreadCount ?? 0) > 0;
}

export type BotRowStatus = "working" | "needs-attention" | "unread" | "idle";

export function botRowStatus(flags: { working: boolean; needsAttention: boolean; unread: boolean }): BotRowStatus {
  if (flags.working) return "working";
  if (flags.needsAttention) return "needs-attention";
  if (flags.unread) return "unread";
  return "idle";
}

export const BOT_ROW_STATUS_LABELS: Readonly<Record<BotRowStatus, string | null>> = {
  working: "Working",
  "needs-attention": "Needs attention",
  unread: "Unread",
  idle: null,
};

/** The badge of an unread bot shows at least 1, so a row marked unread is visibly so. */
export function botBadgeCount(unread: boolean, unreadCount: number | null | undefined): number {
  return unread ? Math.max(unreadCount ?? 0, 1) : 0;
}

/** Hidden rows left out, pinned rows first; both groups keep their order. */
export function arrangeBotRows<E extends { id: string }>(entries: readonly E[], state: BotRowState): E[] {
  const shown = entries.filter((entry) => !state.hidden.has(entry.id));
  return [...shown.filter((e) => state.pinned.has(e.id)), ...shown.filter((e) => !state.pinned.has(e.id))];
}
