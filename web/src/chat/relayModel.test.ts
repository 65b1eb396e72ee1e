import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import {
  LOOPBACK_TENANT,
  OWN_KEY,
  PEER_KEY,
  fakeServices,
  message,
  startedModel,
} from "../../test/relay-model-fixture";
import { getCommunitySnapshot, putCommunitySnapshot } from "./community/snapshots";
import { communitySessionKey } from "./community/keys";
import { CommunityRelayModel, DEFAULT_CHANNEL_ABOUT } from "./relayModel";

const settle = async (): Promise<void> => {
  for (let i = 0; i < 6; i += 1) await Promise.resolve();
};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "Date"] });
});
afterEach(() => {
  vi.useRealTimers();
});

let tenantSeq = 0;
/** A tenant of its own per test: snapshots live for the page's lifetime. */
function tenant(remote = false): string {
  tenantSeq += 1;
  return remote ? `https://t${tenantSeq}.tavrin.test` : `http://127.0.0.1:${5000 + tenantSeq}`;
}

const general = { id: "c-general", name: "general", visibility: "open" as const };
const random = { id: "c-random", name: "random", visibility: "open" as const };

describe("identity and start", () => {
  test("identity failure: error state with its text, loading ends, no client is ever made", async () => {
    const services = fakeServices();
    const model = new CommunityRelayModel(tenant(), services.deps);
    model.mount();
    services.identity.reject(new Error("read identity: denied"));
    await settle();
    expect(model.getState()).toMatchObject({
      connectionState: "error",
      connectionDetail: "read identity: denied",
      identityError: "read identity: denied",
      identitySettled: false,
      channelsLoading: false,
      messagesLoading: false,
    });
    expect(services.clients).toHaveLength(0);
    expect(services.phases).toEqual(["identity:error"]);
    await expect(model.getState().createChannel("x")).rejects.toThrow("community chat not ready");
  });

  test("a cached browser identity seeds the snapshot at once, loading off; the preview host does not", async () => {
    const url = tenant();
    putCommunitySnapshot({
      sessionKey: communitySessionKey(OWN_KEY, url)!,
      channels: [general],
      channelMembers: new Map([["c-general", new Set([OWN_KEY])]]),
      communityMembers: new Set([OWN_KEY]),
      messagesByChannel: new Map([["c-general", [message("m1", "c-general", 1)]]]),
      reactionsByChannel: new Map(),
      userProfiles: new Map(),
      presenceByPubkey: new Map([[PEER_KEY, { pubkey: PEER_KEY, status: "away" }]]),
      activeChannelId: "c-general",
    });
    const cached = { publicKey: OWN_KEY, created: false };
    const seeded = new CommunityRelayModel(url, fakeServices({ cached }).deps).getState();
    expect(seeded).toMatchObject({ channels: [general], activeChannelId: "c-general", channelsLoading: false, messagesLoading: false });
    expect(seeded.messages.map((m) => m.id)).toEqual(["m1"]);
    expect(seeded.presenceByPubkey.get(PEER_KEY)).toBe("away");

    const preview = fakeServices({ cached, preview: true });
    const unseeded = new CommunityRelayModel(url, preview.deps);
    expect(unseeded.getState()).toMatchObject({ channels: [], channelsLoading: true, messagesLoading: true });
    unseeded.mount();
    expect(unseeded.getState().publicKey).toBeNull();
    expect(preview.phases).toEqual(["identity:cached"]);
  });

  test("settled identity: one client for the key and tenant, connecting, boot phases in order", async () => {
    const url = tenant();
    const { model, services } = await startedModel(url);
    expect(services.clients).toHaveLength(1);
    expect(services.client().tenantUrl).toBe(url);
    expect(model.getState()).toMatchObject({ publicKey: OWN_KEY, identityReady: true, identitySettled: true, boundTenantUrl: url });
    expect(services.phases).toEqual(["identity:ready", "relay:connecting"]);
    services.client().handlers.onConnectionState?.("authenticating");
    expect(model.getState().connectionState).toBe("authenticating");
    expect(services.phases.at(-1)).toBe("relay:authenticating");
  });
});

describe("messages", () => {
  test("history gating: inbox messages hidden until the EOSE, then shown; the ready set stays", async () => {
    const { model, services } = await startedModel(tenant());
    const client = services.client();
    client.connected([general, random]);
    expect(model.getState().activeChannelId).toBe("c-general");
    client.handlers.onMessage?.(message("m2", "c-general", 20));
    client.handlers.onMessage?.(message("m1", "c-general", 10));
    vi.advanceTimersToNextFrame();
    expect(model.getState().messagesByChannel.get("c-general")?.map((m) => m.id)).toEqual(["m1", "m2"]);
    expect(model.getState()).toMatchObject({ messages: [], messagesLoading: true });

    // The client's own 12 s deadline reports the end of a listing the relay never ended.
    client.handlers.onMessagesEose?.("c-general");
    expect(model.getState().messages.map((m) => m.id)).toEqual(["m1", "m2"]);
    expect(model.getState().messagesLoading).toBe(false);

    model.getState().setActiveChannelId("c-random");
    expect(model.getState()).toMatchObject({ messages: [], messagesLoading: true });
    model.getState().setActiveChannelId("c-general");
    expect(model.getState().messages.map((m) => m.id)).toEqual(["m1", "m2"]);
    expect([...model.getState().transcriptReadyChannelIds]).toEqual(["c-general"]);
  });

  test("200 history messages arrive as one update; ties ordered by id; repeats by id ignored", async () => {
    const { model, services, updates } = await startedModel(tenant());
    const client = services.client();
    client.connected([general]);
    const before = updates();
    for (let i = 199; i >= 0; i -= 1) client.handlers.onMessage?.(message(`m${String(i).padStart(3, "0")}`, "c-general", Math.floor(i / 2)));
    client.handlers.onMessage?.(message("m005", "c-general", 2));
    client.handlers.onMessagesEose?.("c-general");
    expect(updates() - before).toBe(1);
    const ids = model.getState().messages.map((m) => m.id);
    expect(ids).toHaveLength(200);
    expect(ids.slice(0, 4)).toEqual(["m000", "m001", "m002", "m003"]);
    vi.advanceTimersByTime(200);
    expect(updates() - before).toBe(1);
  });

  test("listeners hear of any number of changes once, at the next frame, with the state already current", async () => {
    const { model, services } = await startedModel(tenant());
    const heard = vi.fn();
    model.subscribe(heard);
    vi.advanceTimersToNextFrame();
    heard.mockClear();
    const h = services.client().handlers;
    for (let i = 0; i < 50; i += 1) h.onMember?.(`c${i}`, PEER_KEY);
    expect(model.getState().channels).toHaveLength(50);
    expect(heard).not.toHaveBeenCalled();
    vi.advanceTimersToNextFrame();
    expect(heard).toHaveBeenCalledTimes(1);
    vi.advanceTimersToNextFrame();
    expect(heard).toHaveBeenCalledTimes(1);
  });

  test("an own message shows once the send resolved, at once; the relay's echo changes nothing", async () => {
    const { model, services, updates } = await startedModel(tenant());
    const client = services.client();
    client.connected([general]);
    client.handlers.onMessagesEose?.("c-general");
    const event = await model.getState().sendMessage("  hello  ");
    expect(client.calls.find((c) => c[0] === "sendMessage")).toEqual(["sendMessage", "h", "c-general", "hello"]);
    expect(model.getState().messages.map((m) => [m.id, m.content])).toEqual([[event!.id, "hello"]]);
    const held = model.getState().messagesByChannel;
    const count = updates();
    client.handlers.onMessage?.(message(event!.id, "c-general", event!.created_at, OWN_KEY, "hello"));
    vi.advanceTimersToNextFrame();
    expect(model.getState().messagesByChannel).toBe(held);
    expect(updates()).toBe(count);
    expect(await model.getState().sendMessage("   ")).toBeUndefined();
  });

  test("a refused send adds nothing and its error passes on", async () => {
    const { model, services } = await startedModel(tenant());
    const client = services.client();
    client.connected([general]);
    client.handlers.onMessagesEose?.("c-general");
    client.refuse.set("sendMessage", new Error("blocked: not a member"));
    await expect(model.getState().sendMessage("hi")).rejects.toThrow("blocked: not a member");
    expect(model.getState().messagesByChannel.get("c-general")).toBeUndefined();
    expect(model.getState().messages).toEqual([]);
  });

  test("a state once read never changes under its reader, however many records come before the next read", async () => {
    const { model, services } = await startedModel(tenant());
    const client = services.client();
    const h = client.handlers;
    h.onConnectionState?.("connected");
    const first = model.getState();
    const keys = ["a", "b", "c"].map((c) => c.repeat(64));
    for (const key of keys) h.onMember?.("c-general", key);
    h.onChannel?.({ ...general });
    const second = model.getState();
    expect(first.channelMembers.get("c-general")).toBeUndefined();
    expect(first.channels).toEqual([]);
    expect([...second.channelMembers.get("c-general")!]).toEqual(keys);
    h.onMember?.("c-general", "d".repeat(64));
    expect(second.channelMembers.get("c-general")!.size).toBe(3);
    expect(model.getState().channelMembers.get("c-general")!.size).toBe(4);
    expect(model.getState().channels).toBe(second.channels);
  });

  test("unchanged records publish nothing", async () => {
    const { model, services, updates } = await startedModel(tenant());
    const client = services.client();
    client.connected([general]);
    const h = client.handlers;
    h.onReaction?.({ id: "r1", channelId: "c-general", pubkey: PEER_KEY, content: "+", createdAt: 1, targetEventId: "m1" });
    h.onPresence?.({ pubkey: PEER_KEY, status: "online" });
    h.onProfile?.(PEER_KEY, JSON.stringify({ display_name: "Bea" }));
    h.onMember?.("c-general", PEER_KEY);
    h.onCommunityMember?.(PEER_KEY);
    const count = updates();
    const { channels, presenceByPubkey, userProfiles } = model.getState();
    h.onChannel?.({ ...general });
    h.onReaction?.({ id: "r1", channelId: "c-general", pubkey: PEER_KEY, content: "+", createdAt: 1, targetEventId: "m1" });
    h.onPresence?.({ pubkey: PEER_KEY.toUpperCase(), status: "online" });
    h.onProfile?.(PEER_KEY, JSON.stringify({ display_name: "Bea" }));
    h.onProfile?.(PEER_KEY, "not a profile");
    h.onMember?.("c-general", PEER_KEY.toUpperCase());
    h.onCommunityMember?.(PEER_KEY);
    h.onMessagesEose?.("c-other");
    const afterEose = updates();
    h.onMessagesEose?.("c-other");
    expect(afterEose - count).toBe(1);
    expect(updates()).toBe(afterEose);
    expect(model.getState()).toMatchObject({ channels, presenceByPubkey, userProfiles });
    expect(model.getState().channels).toBe(channels);
  });
});

describe("reactions, members, channels, stream", () => {
  test("a deletion withdraws a reaction only when its author wrote it; without a channel, from every channel", async () => {
    const { model, services } = await startedModel(tenant());
    const h = services.client().handlers;
    services.client().connected([general, random]);
    const reaction = { id: "r1", channelId: "c-general", pubkey: PEER_KEY, content: "+", createdAt: 1, targetEventId: "m1" };
    h.onReaction?.(reaction);
    h.onReaction?.({ ...reaction, channelId: "c-random" });
    expect(model.getState().reactions.map((r) => r.id)).toEqual(["r1"]);
    h.onReactionDeleted?.("r1", "c-general", OWN_KEY);
    expect(model.getState().reactionsByChannel.get("c-general")).toHaveLength(1);
    h.onReactionDeleted?.("r1", undefined, PEER_KEY.toUpperCase());
    expect(model.getState().reactionsByChannel.get("c-general")).toEqual([]);
    expect(model.getState().reactionsByChannel.get("c-random")).toEqual([]);
    expect(model.getState().reactions).toEqual([]);
  });

  test("the stand-in of a channel known only by a member is replaced whole by its first real record", async () => {
    const { model, services } = await startedModel(tenant());
    const h = services.client().handlers;
    h.onMember?.("c-team", PEER_KEY);
    expect(model.getState().channels).toEqual([{ id: "c-team", name: "DM", visibility: "private", channelType: "dm" }]);
    h.onChannel?.({ id: "c-team", name: "team" });
    expect(model.getState().channels).toEqual([{ id: "c-team", name: "team" }]);
    h.onChannel?.({ id: "c-team", name: "team", about: "ours" });
    h.onChannel?.({ id: "c-team", name: "team 2" });
    expect(model.getState().channels).toEqual([{ id: "c-team", name: "team 2", about: "ours" }]);
    expect([...model.getState().channelMembers.get("c-team")!]).toEqual([PEER_KEY]);
  });

  test("agent tokens carry the session key; the agent's final message ends the stream even with other text", async () => {
    vi.setSystemTime(1_700_000_100_000);
    const url = tenant();
    const { services } = await startedModel(url);
    const h = services.client().handlers;
    const agent = "c".repeat(64);
    h.onAgentToken?.({ agentPubkey: agent, channelId: "c-general", authorLabel: "Ostra", token: "Hel" });
    h.onAgentToken?.({ agentPubkey: agent, channelId: "c-general", authorLabel: "Ostra", token: "lo" });
    expect(services.stream.tokens.map((t) => t.sessionKey)).toEqual([communitySessionKey(OWN_KEY, url), communitySessionKey(OWN_KEY, url)]);
    // Another channel's, an older one's and another author's messages leave it.
    h.onMessage?.(message("x1", "c-random", 1_700_000_100, agent.toUpperCase(), "Hello!"));
    h.onMessage?.(message("x2", "c-general", 1_700_000_098, agent, "Hello!"));
    h.onMessage?.(message("x3", "c-general", 1_700_000_100, PEER_KEY, "Hello!"));
    expect(services.stream.current?.text).toBe("Hello");
    h.onMessage?.(message("x4", "c-general", 1_700_000_099, agent.toUpperCase(), "Hello!"));
    expect(services.stream.current).toBeNull();
    // The same text ends it whatever the time.
    h.onAgentToken?.({ agentPubkey: agent, channelId: "c-general", authorLabel: "Ostra", token: "Old" });
    h.onMessage?.(message("x5", "c-general", 5, agent, "Old"));
    expect(services.stream.current).toBeNull();
  });

  test("edits go to the edits store; presence snapshot marks the unknown offline, live presence replaces", async () => {
    const { model, services } = await startedModel(tenant());
    const h = services.client().handlers;
    h.onMessageEdit?.({ id: "e1", pubkey: PEER_KEY, channelId: "c-general", targetId: "m1", content: "fixed", createdAt: 3 });
    expect(services.edits.map((e) => e.id)).toEqual(["e1"]);
    h.onPresence?.({ pubkey: OWN_KEY, status: "away" });
    h.onPresenceSnapshotEose?.([OWN_KEY, PEER_KEY.toUpperCase()]);
    expect(Object.fromEntries(model.getState().presenceByPubkey)).toEqual({ [OWN_KEY]: "away", [PEER_KEY]: "offline" });
    h.onPresence?.({ pubkey: PEER_KEY, status: "online" });
    expect(model.getState().presenceByPubkey.get(PEER_KEY)).toBe("online");
  });
});

describe("subscriptions", () => {
  test("the open channel's history is asked for before membership and inbox; a channel change closes it first", async () => {
    const { model, services } = await startedModel(tenant());
    const client = services.client();
    client.connected([general, random]);
    // Membership and inbox subscriptions wait for the listing's end, after the open channel's.
    const after = client.names().slice(client.names().indexOf("connect") + 1);
    expect(after.slice(0, 4)).toEqual(["subscribeMessages", "subscribeMembership", "subscribeCommunityMembers", "syncInboxSubscriptions"]);
    expect(client.calls.filter((c) => c[0] === "subscribeMessages")).toEqual([["subscribeMessages", "c-general"]]);
    expect(client.calls.filter((c) => c[0] === "syncInboxSubscriptions").at(-1)).toEqual(["syncInboxSubscriptions", ["c-general", "c-random"]]);
    client.calls.length = 0;
    model.getState().setActiveChannelId("c-random");
    expect(client.names()).toEqual(["unsubscribeMessages", "subscribeMessages"]);
    client.calls.length = 0;
    client.handlers.onMember?.("c-dm", PEER_KEY);
    expect(client.calls).toEqual([["syncInboxSubscriptions", ["c-general", "c-random", "c-dm"]]]);
    client.calls.length = 0;
    client.handlers.onSubscriptionClosed?.("platform-messages:c-random", "closed");
    expect(model.getState().messagesLoading).toBe(false);
    client.handlers.onConnectionState?.("disconnected", "connection closed");
    expect(client.names()).toEqual(["unsubscribeMessages"]);
    client.handlers.onConnectionState?.("connected");
    expect(client.names().slice(1)).toEqual(["subscribeMessages", "subscribeMembership", "subscribeCommunityMembers", "syncInboxSubscriptions"]);
  });
});

describe("switching communities", () => {
  test("restore, reset and hold; a replaced client's late batch, frame, handlers and actions change nothing", async () => {
    const urlA = tenant(true);
    const urlB = tenant(true);
    const { model, services } = await startedModel(urlA);
    const a = services.client();
    a.connected([general]);
    a.handlers.onMessagesEose?.("c-general");
    a.handlers.onMessage?.(message("mA1", "c-general", 1));
    vi.advanceTimersToNextFrame();
    a.handlers.onMessage?.(message("mA2", "c-general", 2));
    a.refuse.set("sendMessage", new Error("slow"));
    const lateSend = a.sendMessage;
    let releaseSend!: () => void;
    a.sendMessage = (id, content, extra) => new Promise((res) => (releaseSend = () => res(lateSend(id, content, extra).catch(() => undefined) as never)));
    const pending = model.getState().sendMessage("late").catch(() => undefined);

    // B: nothing known there yet, so it starts empty. A's queued message went into A's snapshot.
    model.setTenantUrl(urlB);
    const b = services.client();
    expect(a.disconnected).toBe(true);
    expect(model.getState()).toMatchObject({ channels: [], activeChannelId: null, channelsLoading: true, boundTenantUrl: urlB });
    const snapA = getCommunitySnapshot(communitySessionKey(OWN_KEY, urlA));
    expect(snapA?.messagesByChannel.get("c-general")?.map((m) => m.id)).toEqual(["mA1", "mA2"]);
    expect(getCommunitySnapshot(communitySessionKey(OWN_KEY, urlB))).toBeNull();

    a.handlers.onChannel?.({ id: "c-leak", name: "leak" });
    a.handlers.onMessage?.(message("mLeak", "c-general", 3));
    releaseSend();
    await pending;
    vi.advanceTimersByTime(1_000);
    expect(model.getState().channels).toEqual([]);
    expect(model.getState().messagesByChannel.size).toBe(0);

    b.connected([random]);
    expect(model.getState().channels).toEqual([random]);
    // Back to A: its snapshot at once, while the new client connects.
    model.setTenantUrl(urlA);
    expect(model.getState()).toMatchObject({ channels: [general], activeChannelId: "c-general", channelsLoading: false, messagesLoading: false });
    expect(model.getState().messages.map((m) => m.id)).toEqual(["mA1", "mA2"]);
    expect(getCommunitySnapshot(communitySessionKey(OWN_KEY, urlB))?.channels).toEqual([random]);
    expect(services.clients).toHaveLength(3);

    // Same community again (another URL form of the same host): the rows are held.
    model.setTenantUrl(`${urlA}/`);
    expect(model.getState().channels).toEqual([general]);
    expect(model.getState().channelsLoading).toBe(false);
    model.unmount();
    expect(services.client().disconnected).toBe(true);
  });
});

describe("default channel", () => {
  test("a public-host tenant with no channels creates none; a loopback tenant creates 'general' and opens it", async () => {
    const remote = await startedModel(tenant(true));
    remote.services.client().connected([]);
    await settle();
    expect(remote.services.client().names()).not.toContain("createChannel");

    const { model, services } = await startedModel(LOOPBACK_TENANT.replace("4100", "4199"));
    services.client().connected([]);
    await settle();
    const create = services.client().calls.find((c) => c[0] === "createChannel")!;
    expect(create).toEqual(["createChannel", "h", expect.any(String), "name", "general", "about", DEFAULT_CHANNEL_ABOUT, "visibility", "open", ""]);
    const id = create[2] as string;
    expect(services.client().calls.find((c) => c[0] === "joinChannel")).toEqual(["joinChannel", "h", id, "p", OWN_KEY, "owner", ""]);
    expect(model.getState().activeChannelId).toBe(id);
    expect(model.getState().channels).toEqual([{ id, name: "general", about: DEFAULT_CHANNEL_ABOUT, visibility: "open", channelType: "group", createdBy: OWN_KEY }]);
    // Concurrent calls wait for each other; once a channel exists nothing more is made.
    await Promise.all([model.getState().ensureDefaultChannel(), model.getState().ensureDefaultChannel()]);
    expect(services.client().names().filter((n) => n === "createChannel")).toHaveLength(1);
  });

  test("joins 'general' (any case) over other open channels; a refused join is tried at most three times per client", async () => {
    const { services } = await startedModel(tenant());
    const client = services.client();
    client.refuse.set("joinChannel", new Error("duplicate: already a member"));
    client.connected([{ id: "c-proof", name: "relay-verify-1", visibility: "open" }, random, { id: "c-g", name: " General ", visibility: "open" }]);
    await settle();
    for (let i = 0; i < 5; i += 1) {
      client.handlers.onChannel?.({ id: `c-more${i}`, name: `more ${i}`, visibility: "private" });
      await settle();
    }
    const joins = client.calls.filter((c) => c[0] === "joinChannel");
    expect(joins).toHaveLength(3);
    expect(joins.every((c) => c[2] === "c-g")).toBe(true);
  });
});

describe("actions", () => {
  test("preconditions fail with their texts", async () => {
    const services = fakeServices();
    const model = new CommunityRelayModel(tenant(), services.deps);
    const s = model.getState();
    const cases: [Promise<unknown>, string][] = [
      [s.sendMessageToChannel("c", "x"), "no channel"],
      [s.sendMessage("x"), "no active channel"],
      [s.sendReaction("c", "m"), "no channel"],
      [s.deleteReaction("c", "r"), "no reaction"],
      [s.createChannel("x"), "community chat not ready"],
      [s.joinChannelMember("c", PEER_KEY), "community chat not ready"],
      [s.leaveChannel("c"), "community chat not ready"],
      [s.ensureMemberDm(PEER_KEY), "community chat not ready"],
      [s.publishProfile({ name: "x" }), "community chat not ready"],
    ];
    for (const [promise, text] of cases) await expect(promise).rejects.toThrow(text);
    expect(await s.fetchProfile(PEER_KEY)).toBeNull();
    const started = await startedModel(tenant());
    await expect(started.model.getState().sendReaction("c-general", "")).rejects.toThrow("no channel");
  });

  test("ensureMemberDm: a known direct channel sends nothing; a new one is named 'dm-' + 8 unless the relay named it", async () => {
    const { model, services } = await startedModel(tenant());
    const client = services.client();
    client.connected([general]);
    const id = await model.getState().ensureMemberDm(PEER_KEY.toUpperCase());
    expect(id).toBe(client.openDmResult);
    expect(model.getState().channels.find((c) => c.id === id)).toEqual({ id, name: "dm-bbbbbbbb", visibility: "private", channelType: "dm" });
    expect([...model.getState().channelMembers.get(id)!].sort()).toEqual([OWN_KEY, PEER_KEY]);
    client.calls.length = 0;
    expect(await model.getState().openDm(PEER_KEY)).toBe(id);
    expect(client.names()).not.toContain("openDm");

    const other = "d".repeat(64);
    client.openDmResult = "22222222-2222-4333-8444-555555555555";
    client.handlers.onChannel?.({ id: client.openDmResult, name: "Design pair", about: "a&d" });
    await model.getState().ensureMemberDm(other);
    expect(model.getState().channels.find((c) => c.id === client.openDmResult)).toEqual({
      id: client.openDmResult,
      name: "Design pair",
      about: "a&d",
      visibility: "private",
      channelType: "dm",
    });
  });

  test("reactions, channel create/leave, join, profiles and presence through the client", async () => {
    const { model, services } = await startedModel(tenant());
    const client = services.client();
    client.connected([general]);
    const s = () => model.getState();
    const reaction = await s().sendReaction("c-general", "m1", PEER_KEY);
    expect(client.calls.find((c) => c[0] === "sendReaction")).toEqual(["sendReaction", "e", "m1", "h", "c-general", "p", PEER_KEY, "+"]);
    expect(s().reactions).toEqual([{ id: reaction.id, channelId: "c-general", pubkey: OWN_KEY, content: "+", createdAt: reaction.created_at, targetEventId: "m1" }]);
    await s().deleteReaction("c-general", reaction.id);
    expect(s().reactions).toEqual([]);

    const id = await s().createChannel("design", "about design", "private");
    expect(s().activeChannelId).toBe(id);
    await s().joinChannelMember(id, PEER_KEY);
    expect([...s().channelMembers.get(id)!]).toEqual([OWN_KEY, PEER_KEY]);
    await s().leaveChannel(id);
    expect(s().channels.map((c) => c.id)).toEqual(["c-general"]);
    expect(s().channelMembers.has(id)).toBe(false);
    expect(s().activeChannelId).toBeNull();

    await s().publishProfile({ display_name: " Ana ", name: "ana" });
    expect(s().userProfiles.get(OWN_KEY)).toEqual({ displayName: "Ana", name: "ana" });
    expect(await s().fetchProfile(PEER_KEY)).toEqual({ displayName: "Bea" });
    expect(await s().fetchProfile(OWN_KEY)).toBeNull();
    client.refuse.set("subscribePresence", new Error("not connected"));
    expect(() => s().subscribePresence([PEER_KEY])).not.toThrow();
    client.refuse.set("publishPresence", new Error("event rejected"));
    await expect(s().publishPresence("online")).rejects.toThrow("event rejected");
    s().subscribeProfiles([]);
    s().subscribeProfiles([PEER_KEY]);
    expect(client.calls.filter((c) => c[0] === "subscribeProfiles")).toEqual([["subscribeProfiles", [PEER_KEY]]]);
  });

  test("reconnect: a failed connect shows the error and ends the channel loading", async () => {
    const { model, services } = await startedModel(tenant());
    services.client().connectResult = Promise.reject(new Error("WebSocket connection failed"));
    await model.getState().reconnect();
    expect(model.getState()).toMatchObject({ connectionState: "error", connectionDetail: "WebSocket connection failed", channelsLoading: false });
  });
});

