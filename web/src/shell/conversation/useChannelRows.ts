// The rows a channel screen shows: messages with their authors' edits, the member's reaction
// toggles not yet confirmed by the relay, the pending own row, the live agent stream of this
// channel, and the thread filter.
import { useCallback, useMemo, useState } from "react";
import { normalizeReactionEmoji } from "../../chat/channels";
import { applyReactionToggles, type ChatRow, type MemberLabeler } from "../../chat/chatRows";
import type { RelayMessage, RelayReaction } from "../../chat/events";
import { useChannelEdits } from "../../chat/messageEdits";
import { mergeAgentStream, useAgentStream, type AgentStream } from "../../chat/agentStream";
import { buildChatRowsWithEdits } from "../../chat/edits";
import { rowsForThread, threadReplyCounts } from "./threads";

type Toggles = ReadonlyMap<string, ReadonlyMap<string, boolean>>;

interface ToggleState {
  /** The channel's reaction ids the toggles were made against. */
  basis: string;
  toggles: Toggles;
}

const NO_TOGGLES: Toggles = new Map();

export interface ChannelRowsInput {
  messages: readonly RelayMessage[];
  selfAuthorId?: string | null;
  authorLabel: MemberLabeler;
  reactions?: readonly RelayReaction[];
  /** The relay channel shown, and the community session it belongs to (for the live stream). */
  relayChannelId?: string | null;
  sessionKey?: string | null;
  pendingRow?: ChatRow | null;
  /** A stream to show instead of the page-wide one. */
  liveStream?: AgentStream | null;
  openThread?: string | null;
}

export interface ReactionToggle {
  /** The normalised emoji. */
  content: string;
  /** Shows the reaction as before the toggle again (the relay refused it), unless a later toggle came. */
  undo: () => void;
}

export interface ChannelRows {
  rows: ChatRow[];
  replyCounts: ReadonlyMap<string, number>;
  /** Records the member's toggle of `emoji` on `row` until the relay's reactions change. */
  toggleReaction: (row: ChatRow, emoji: string) => ReactionToggle;
}

export function useChannelRows({
  messages,
  selfAuthorId,
  authorLabel,
  reactions,
  relayChannelId,
  sessionKey,
  pendingRow,
  liveStream,
  openThread,
}: ChannelRowsInput): ChannelRows {
  const edits = useChannelEdits(relayChannelId);
  const pageStream = useAgentStream();
  const stream = liveStream !== undefined ? liveStream : pageStream;
  const basis = useMemo(() => (reactions ?? []).map((r) => r.id).sort().join(","), [reactions]);
  const [state, setState] = useState<ToggleState>({ basis, toggles: NO_TOGGLES });
  // Toggles made against another set of reactions are dropped: the relay has caught up.
  const toggles = state.basis === basis ? state.toggles : NO_TOGGLES;

  const built = useMemo(
    () => buildChatRowsWithEdits(messages, selfAuthorId, authorLabel, reactions ?? [], edits),
    [messages, selfAuthorId, authorLabel, reactions, edits],
  );
  const toggled = useMemo(() => {
    if (toggles.size === 0) return built;
    return built.map((row) => {
      const own = toggles.get(row.id);
      if (!own) return row;
      const next: ChatRow = { ...row };
      const summaries = applyReactionToggles(row.reactions, own);
      if (summaries) next.reactions = summaries;
      else delete next.reactions;
      return next;
    });
  }, [built, toggles]);
  const merged = useMemo(() => {
    const withPending = pendingRow ? [...toggled, pendingRow] : toggled;
    return mergeAgentStream(withPending, stream, relayChannelId, sessionKey);
  }, [toggled, pendingRow, stream, relayChannelId, sessionKey]);
  const replyCounts = useMemo(() => threadReplyCounts(merged), [merged]);
  const rows = useMemo(() => rowsForThread(merged, openThread), [merged, openThread]);

  const toggleReaction = useCallback(
    (row: ChatRow, emoji: string): ReactionToggle => {
      const content = normalizeReactionEmoji(emoji);
      const reacted = row.reactions?.some((r) => r.content === content && r.reacted) ?? false;
      const set = (value: boolean, unlessNot?: boolean) =>
        setState((current) => {
          const base = current.basis === basis ? current.toggles : NO_TOGGLES;
          // An undo changes only what this toggle left: toggles made against reactions since
          // replaced are gone (the relay's say stands), and a later click of the same emoji wins.
          if (unlessNot !== undefined && (current.basis !== basis || base.get(row.id)?.get(content) !== unlessNot)) return current;
          const next = new Map(base);
          next.set(row.id, new Map(base.get(row.id)).set(content, value));
          return { basis, toggles: next };
        });
      set(!reacted);
      return { content, undo: () => set(reacted, !reacted) };
    },
    [basis],
  );

  return { rows, replyCounts, toggleReaction };
}
