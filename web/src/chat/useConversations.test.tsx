import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createLocalChannel } from "./localChannels";
import type { RelayChannel, RelayMessage } from "./events";
import { READ_CURSORS_KEY, advanceReadCursors, mergeRemoteReadCursors, readCursorsFor, reloadReadCursors, setReadCursorSink } from "./readCursors";
import type { CommunityRelay } from "./relayModel";
import { seedRelayChannel } from "./seedRelayChannels";
import { useConversations } from "./useConversations";

const OWN = "a".repeat(64);
const BOB = "b".repeat(64);
const TENANT = "ws://127.0.0.1:3000";
const HOST = "127.0.0.1:3000";

const message = (id: string, channelId: string, pubkey: string, createdAt: number): RelayMessage => ({
  id,
  channelId,
  pubkey,
  content: `text ${id}`,
  createdAt,
  tags: [],
});

function fakeRelay(over: Partial<CommunityRelay> = {}): CommunityRelay {
  return {
    connectionState: "connected",
    connectionDetail: undefined,
    publicKey: OWN,
    identityReady: true,
    identitySettled: true,
    identityCreated: false,
    identityError: null,
    channels: [],
    channelMembers: new Map(),
    communityMembers: new Set(),
    channelsLoading: false,
    messages: [],
    messagesByChannel: new Map(),
    reactions: [],
    reactionsByChannel: new Map(),
    messagesLoading: false,
    transcriptReadyChannelIds: new Set(),
    activeChannelId: null,
    userProfiles: new Map(),
    presenceByPubkey: new Map(),
    boundTenantUrl: TENANT,
    setActiveChannelId: vi.fn(),
    sendMessage: vi.fn(),
    sendMessageToChannel: vi.fn(async () => undefined),
    sendReaction: vi.fn(),
    deleteReaction: vi.fn(),
    createChannel: vi.fn(),
    joinChannelMember: vi.fn(),
    leaveChannel: vi.fn(),
    ensureDefaultChannel: vi.fn(),
    ensureMemberDm: vi.fn(),
    openDm: vi.fn(),
    subscribeProfiles: vi.fn(),
    subscribePresence: vi.fn(),
    publishPresence: vi.fn(),
    fetchProfile: vi.fn(),
    publishProfile: vi.fn(),
    reconnect: vi.fn(),
    ...over,
  } as CommunityRelay;
}

function setVisibility(state: DocumentVisibilityState) {
  Object.defineProperty(document, "visibilityState", { value: state, configurable: true });
  document.dispatchEvent(new Event("visibilitychange"));
}

const channels: RelayChannel[] = [
  { id: "c-general", name: "general", visibility: "open", channelType: "group" },
  { id: "c-bob", name: "dm", visibility: "private", channelType: "dm" },
];
const channelMembers = new Map<string, ReadonlySet<string>>([
  ["c-general", new Set([OWN, BOB])],
  ["c-bob", new Set([OWN, BOB])],
]);

beforeEach(() => reloadReadCursors());
afterEach(() => {
  setVisibility("visible");
  setReadCursorSink(null);
  vi.useRealTimers();
});

describe("useConversations", () => {
  it("counts messages of others since the relay connected, and reads the conversation on screen", () => {
    vi.useFakeTimers({ now: 1_000_000 });
    const sink = vi.fn();
    setReadCursorSink(sink);
    let relay = fakeRelay({ connectionState: "connecting", channels, channelMembers });
    const { result, rerender } = renderHook(({ viewed }: { viewed: string | null }) => useConversations(relay, 0, [], TENANT, "Wren", viewed), {
      initialProps: { viewed: null as string | null },
    });
    vi.setSystemTime(1_010_000);
    relay = fakeRelay({
      channels,
      channelMembers,
      messagesByChannel: new Map([
        ["c-general", [message("old", "c-general", BOB, 1_005), message("new", "c-general", BOB, 1_020), message("mine", "c-general", OWN, 1_030)]],
        ["c-bob", [message("dm1", "c-bob", BOB, 1_025)]],
      ]),
      transcriptReadyChannelIds: new Set(["c-general", "c-bob"]),
    });
    rerender({ viewed: null });
    const general = () => result.current.streamEntries.find((entry) => entry.id === "c-general");
    // Connected at 1,010 s: the message at 1,005 is read, the one at 1,020 is not, the own one never counts.
    expect(general()).toMatchObject({ unreadCount: 1, lastMessagePreview: "text mine" });
    expect(result.current.peopleEntries).toMatchObject([{ id: "c-bob", unreadCount: 1 }]);
    expect(result.current.inboxItems.map((item) => item.channelId)).toEqual(["c-general", "c-bob"]);

    setVisibility("hidden");
    rerender({ viewed: "c-general" });
    expect(general()?.unreadCount).toBe(1);
    expect(readCursorsFor(OWN, HOST)).toEqual({});

    act(() => setVisibility("visible"));
    expect(general()?.unreadCount).toBe(0);
    expect(readCursorsFor(OWN, HOST)).toEqual({ "c-general": 1_030 });
    expect(sink).toHaveBeenCalledWith({ communityHost: HOST, pubkey: OWN, conversationId: "c-general", lastReadAt: 1_030 });

    rerender({ viewed: "c-bob" });
    expect(general()?.unreadCount).toBe(0);
    expect(readCursorsFor(OWN, HOST)).toEqual({ "c-general": 1_030, "c-bob": 1_025 });
  });

  it("a message dated ten years ahead is read once viewed but moves no cursor past now + 5 minutes", () => {
    const now = 1_700_000_000;
    vi.useFakeTimers({ now: now * 1000 });
    const sink = vi.fn();
    setReadCursorSink(sink);
    const future = now + 10 * 365 * 86_400;
    let messages = [message("m1", "c-general", BOB, now - 60), message("far", "c-general", BOB, future)];
    const relayWith = () =>
      fakeRelay({ channels, channelMembers, messagesByChannel: new Map([["c-general", messages]]), transcriptReadyChannelIds: new Set(["c-general"]) });
    let relay = relayWith();
    const { result, rerender } = renderHook(({ viewed }: { viewed: string | null }) => useConversations(relay, 0, [], TENANT, "Wren", viewed), {
      initialProps: { viewed: "c-general" as string | null },
    });
    const general = () => result.current.streamEntries.find((entry) => entry.id === "c-general");
    expect(readCursorsFor(OWN, HOST)).toEqual({ "c-general": now - 60 });
    expect(sink.mock.calls.every(([move]) => (move as { lastReadAt: number }).lastReadAt <= now + 300)).toBe(true);
    rerender({ viewed: null });
    // The future-dated message itself was seen: nothing is unread.
    expect(general()?.unreadCount).toBe(0);

    // A later message still counts as unread.
    vi.setSystemTime((now + 600) * 1000);
    messages = [...messages, message("m2", "c-general", BOB, now + 590)];
    relay = relayWith();
    rerender({ viewed: null });
    expect(general()?.unreadCount).toBe(1);
  });

  it("a cursor stored or fetched past now + 5 minutes is brought back to that bound", () => {
    const now = 1_700_000_000;
    vi.useFakeTimers({ now: now * 1000 });
    const future = now + 10 * 365 * 86_400;
    localStorage.setItem(READ_CURSORS_KEY, JSON.stringify({ [OWN]: { [HOST]: { "c-general": future, "c-bob": now - 5 } } }));
    reloadReadCursors();
    expect(readCursorsFor(OWN, HOST)).toEqual({ "c-general": now + 300, "c-bob": now - 5 });
    // Storage is mended too.
    expect(JSON.parse(localStorage.getItem(READ_CURSORS_KEY) ?? "{}")).toEqual({ [OWN]: { [HOST]: { "c-general": now + 300, "c-bob": now - 5 } } });
    mergeRemoteReadCursors(OWN, HOST, { "c-bob": future, "c-new": future });
    expect(readCursorsFor(OWN, HOST)).toEqual({ "c-general": now + 300, "c-bob": now + 300, "c-new": now + 300 });
    advanceReadCursors(OWN, HOST, ["c-other"], future);
    expect(readCursorsFor(OWN, HOST)["c-other"]).toBe(now + 300);
  });

  it("follows the profiles of the people met and the presence of those listed; keeps the seed bot's placeholder", () => {
    const relay = fakeRelay({ channels, channelMembers, communityMembers: new Set([OWN]) });
    const { result } = renderHook(() => useConversations(relay, 0, [], TENANT, "", null));
    expect(relay.subscribeProfiles).toHaveBeenCalledWith([OWN, BOB]);
    expect(relay.subscribePresence).toHaveBeenCalledWith([BOB]);
    expect(result.current.botEntries.map((entry) => entry.id)).toEqual(["zezi-voz"]);
    expect(seedRelayChannel("seed-bot-platform")).toBe("zezi-voz");
    expect(result.current.defaultChannelId).toBe("c-general");
  });

  it("offline with nothing known, the channels made here are listed; hidden rows never are", () => {
    const local = createLocalChannel("Notes", "open");
    const { result, rerender } = renderHook(({ refresh }) => useConversations(fakeRelay({ connectionState: "disconnected" }), refresh, null, TENANT, "", null), {
      initialProps: { refresh: 0 },
    });
    expect(result.current.streamEntries).toMatchObject([{ id: local.id, label: "notes", unreadCount: 0 }]);
    expect(result.current.defaultChannelId).toBe(local.id);
    localStorage.setItem("platform-sidebar-hidden", JSON.stringify([local.id]));
    rerender({ refresh: 1 });
    expect(result.current.streamEntries).toEqual([]);
    expect(result.current.defaultChannelId).toBe("seed-general");
    expect(result.current.allEntries.map((entry) => entry.id)).toEqual([local.id]);
  });
});
