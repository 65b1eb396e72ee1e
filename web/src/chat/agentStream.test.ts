import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { ChatRow } from "./chatRows";
import {
  appendAgentToken,
  clearAgentStream,
  getAgentStream,
  mergeAgentStream,
  streamRowId,
  useAgentStream,
  type AgentStream,
  type AgentToken,
} from "./agentStream";

const AGENT = "ab".repeat(32);
const OTHER_AGENT = "cd".repeat(32);
const CHANNEL = "11".repeat(32);
const SESSION = `${"ee".repeat(32)}::tenant.example`;

const token = (text: string, over: Partial<AgentToken> = {}): AgentToken => ({
  agentPubkey: AGENT,
  channelId: CHANNEL,
  authorLabel: "Helper",
  token: text,
  sessionKey: SESSION,
  ...over,
});

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
});
afterEach(() => {
  clearAgentStream();
  vi.useRealTimers();
});

describe("appendAgentToken", () => {
  test("continues the same agent's stream (keys case-insensitive) and keeps the first token's time", () => {
    appendAgentToken(token("Hel"));
    vi.setSystemTime(1_700_000_005_000);
    appendAgentToken(token("lo", { agentPubkey: ` ${AGENT.toUpperCase()} ` }));
    expect(getAgentStream()).toEqual({
      agentPubkey: AGENT,
      channelId: CHANNEL,
      authorLabel: "Helper",
      text: "Hello",
      startedAt: 1_700_000_000_000,
      sessionKey: SESSION,
    });
  });

  test.each<[string, Partial<AgentToken>]>([
    ["another agent", { agentPubkey: OTHER_AGENT }],
    ["another channel", { channelId: "22".repeat(32) }],
    ["another community", { sessionKey: `${"ee".repeat(32)}::other.example` }],
  ])("a first token of %s replaces the stream", (_name, over) => {
    appendAgentToken(token("first"));
    vi.setSystemTime(1_700_000_009_000);
    appendAgentToken(token("second", over));
    expect(getAgentStream()).toMatchObject({ ...over, text: "second", startedAt: 1_700_000_009_000 });
  });

  test("useAgentStream renders on every token and on clearing", () => {
    const { result } = renderHook(() => useAgentStream());
    expect(result.current).toBeNull();
    act(() => appendAgentToken(token("a")));
    act(() => appendAgentToken(token("b")));
    expect(result.current?.text).toBe("ab");
    act(() => clearAgentStream());
    expect(result.current).toBeNull();
  });
});

describe("mergeAgentStream", () => {
  const stream: AgentStream = {
    agentPubkey: ` ${AGENT.toUpperCase()}`,
    channelId: CHANNEL,
    authorLabel: "Helper Bot",
    text: "Working on it",
    startedAt: 1_700_000_000_000,
    sessionKey: SESSION,
  };
  const message = (id: string, text: string, authorId = AGENT): ChatRow => ({
    id,
    align: "other",
    authorId,
    authorLabel: "x",
    avatarInitials: "X",
    text,
  });
  const streamRow: ChatRow = {
    id: `stream:${AGENT}:${CHANNEL}`,
    align: "other",
    authorId: stream.agentPubkey,
    authorLabel: "Helper Bot",
    avatarInitials: "HB",
    createdAt: stream.startedAt,
    text: "Working on it",
  };
  const old = message("stream:old", "stale");
  const hello = message("m1", "hello");

  test("streamRowId lower-cases and trims the agent key", () => {
    expect(streamRowId(stream)).toBe(`stream:${AGENT}:${CHANNEL}`);
  });

  test.each<[string, readonly ChatRow[], AgentStream | null, string | null, string | null, ChatRow[]]>([
    ["appends the stream row after dropping old ones", [hello, old], stream, CHANNEL, SESSION, [hello, streamRow]],
    ["no stream: only old stream rows go", [hello, old], null, CHANNEL, SESSION, [hello]],
    ["blank text adds nothing", [hello], { ...stream, text: "  " }, CHANNEL, SESSION, [hello]],
    ["the final message is in", [message("m2", "Working on it")], stream, CHANNEL, SESSION, [message("m2", "Working on it")]],
    ["same text by someone else still streams", [message("m2", "Working on it", OTHER_AGENT)], stream, CHANNEL, SESSION, [message("m2", "Working on it", OTHER_AGENT), streamRow]],
    ["another shown channel shows nothing", [hello], stream, "22".repeat(32), SESSION, [hello]],
    ["no shown channel shows nothing", [hello], stream, null, SESSION, [hello]],
    ["another community shows nothing", [hello], stream, CHANNEL, `${"ee".repeat(32)}::other.example`, [hello]],
    ["no community shows nothing", [hello], stream, CHANNEL, null, [hello]],
  ])("%s", (_name, rows, current, channelId, sessionKey, expected) => {
    expect(mergeAgentStream(rows, current, channelId, sessionKey)).toEqual(expected);
  });
});
