// The live agent stream: the tokens an agent streams into a channel before its final message
// arrives. One stream at a time for the whole page; it outlives screens and community switches
// until it is cleared or another agent's (or another channel's) first token replaces it.
//
// Feeding: the community relay hook calls `appendAgentToken` for each streamed token and
// `clearAgentStream` when the agent's final message arrives. Showing: a channel screen reads
// `useAgentStream()` and passes its rows through `mergeAgentStream(rows, stream, channelId,
// sessionKey)` with the relay channel id and community session key it shows; the row appears only
// there, so a private agent reply never leaks into another channel or community.

import { avatarOf, type ChatRow } from "./chatRows";
import { createStore, useStore } from "../platform/store";

/** One streamed token as the relay delivers it. */
export interface AgentToken {
  agentPubkey: string;
  /** The relay channel id the agent streams into. */
  channelId: string;
  authorLabel: string;
  token: string;
  /** The community session key ("<own key>::<host>") of the relay connection that delivered it. */
  sessionKey: string | null;
}

export interface AgentStream {
  agentPubkey: string;
  channelId: string;
  authorLabel: string;
  /** Every token so far, joined. */
  text: string;
  /** When the first token arrived (milliseconds). */
  startedAt: number;
  sessionKey: string | null;
}

const STREAM_ROW_PREFIX = "stream:";

const streamStore = createStore<AgentStream | null>(() => null);

const keyOf = (value: string | null | undefined): string => (value ?? "").trim().toLowerCase();

function continues(stream: AgentStream | null, token: AgentToken): stream is AgentStream {
  return (
    stream !== null &&
    keyOf(stream.agentPubkey) === keyOf(token.agentPubkey) &&
    stream.channelId === token.channelId &&
    stream.sessionKey === token.sessionKey
  );
}

/**
 * Appends the token to the stream of the same agent (keys compared case-insensitively), channel
 * and community; any other token starts a new stream, replacing the current one.
 */
export function appendAgentToken(token: AgentToken): void {
  const current = streamStore.get();
  if (continues(current, token)) {
    streamStore.set({ ...current, text: current.text + token.token });
    return;
  }
  streamStore.set({
    agentPubkey: token.agentPubkey,
    channelId: token.channelId,
    authorLabel: token.authorLabel,
    text: token.token,
    startedAt: Date.now(),
    sessionKey: token.sessionKey,
  });
}

export function clearAgentStream(): void {
  if (streamStore.get() === null) return;
  streamStore.set(null);
}

export function getAgentStream(): AgentStream | null {
  return streamStore.get();
}

/** The current stream; the component renders again on every token. */
export function useAgentStream(): AgentStream | null {
  return useStore(streamStore);
}

/** "stream:" + the agent key trimmed and lower-cased + ":" + the channel id. */
export function streamRowId(stream: Pick<AgentStream, "agentPubkey" | "channelId">): string {
  return `${STREAM_ROW_PREFIX}${keyOf(stream.agentPubkey)}:${stream.channelId}`;
}

/**
 * The rows without any earlier stream row, plus the stream's row at the end when the stream
 * belongs to the shown channel (`channelId`) of the shown community (`sessionKey`), has text, and
 * its agent has no row with exactly that text yet (once it has, the final message is in).
 */
export function mergeAgentStream(
  rows: readonly ChatRow[],
  stream: AgentStream | null,
  channelId: string | null | undefined,
  sessionKey: string | null | undefined,
): ChatRow[] {
  const kept = rows.filter((row) => !row.id.startsWith(STREAM_ROW_PREFIX));
  if (stream === null || stream.text.trim() === "") return kept;
  if (!channelId || channelId !== stream.channelId) return kept;
  if (!sessionKey || sessionKey !== stream.sessionKey) return kept;
  const agent = keyOf(stream.agentPubkey);
  if (kept.some((row) => keyOf(row.authorId) === agent && row.text === stream.text)) return kept;
  kept.push({
    id: streamRowId(stream),
    align: "other",
    authorId: stream.agentPubkey,
    authorLabel: stream.authorLabel,
    avatarInitials: avatarOf(stream.authorLabel),
    createdAt: stream.startedAt,
    text: stream.text,
  });
  return kept;
}
