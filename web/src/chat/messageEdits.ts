// Edits of chat messages as the relay reports them, per channel, for the page's lifetime. The live
// chat model feeds it; the message list reads a channel's edits and applies them to its rows.
import type { MessageEdit } from "./events";
import { createStore, useStoreSnapshot } from "../platform/store";

const NO_EDITS: readonly MessageEdit[] = Object.freeze([]);

// Channel id → that channel's edits in arrival order. Every change replaces the channel's list (and
// the map), so a reader holding the old list sees it unchanged and a new one compares unequal.
const edits = createStore<ReadonlyMap<string, readonly MessageEdit[]>>(() => new Map());

/** Files an edit under its channel; an edit whose id the channel already holds changes nothing. */
export function addMessageEdit(edit: MessageEdit): void {
  if (!edit.channelId || !edit.id) return;
  const current = edits.get();
  const list = current.get(edit.channelId) ?? NO_EDITS;
  if (list.some((known) => known.id === edit.id)) return;
  const next = new Map(current);
  next.set(edit.channelId, [...list, { ...edit }]);
  edits.set(next);
}

/** The edits of a channel (empty without one); the same list until that channel gets a new edit. */
export function channelEdits(channelId: string | null | undefined): readonly MessageEdit[] {
  if (!channelId) return NO_EDITS;
  return edits.get().get(channelId) ?? NO_EDITS;
}

/** Grows by one on every accepted edit. */
export function messageEditsVersion(): number {
  return edits.version();
}

export function subscribeMessageEdits(listener: () => void): () => void {
  return edits.subscribe(listener);
}

/** The channel's edits; the view renders again only when that channel's list changes. */
export function useChannelEdits(channelId: string | null | undefined): readonly MessageEdit[] {
  return useStoreSnapshot(edits, () => channelEdits(channelId));
}
