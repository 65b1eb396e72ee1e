import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../test/fake-bridge";
import type { RelayChannel, RelayMessage } from "../chat/events";
import { clearNotifiedIds } from "../chat/notifiedIds";
import { rememberNotificationPermission } from "../platform/notifications";
import { NOTIFICATION_RETRY_MS, useMessageNotifications, type MessageNotificationServices, type MessageNotificationsInput } from "./useMessageNotifications";

const OWN = "a".repeat(64);
const BOB = "b".repeat(64);
const NOW = 1_700_000_000_000;
const dm: RelayChannel = { id: "c-dm", name: "dm", visibility: "private", channelType: "dm" };
const msg = (id: string, seconds = NOW / 1000 + 5): RelayMessage => ({ id, channelId: "c-dm", pubkey: BOB, content: `text ${id}`, createdAt: seconds, tags: [] });

function services(over: Partial<MessageNotificationServices> = {}): MessageNotificationServices & { send: ReturnType<typeof vi.fn> } {
  return {
    send: vi.fn(async () => true),
    playTone: vi.fn(),
    requestPermission: vi.fn(async () => true),
    now: () => NOW,
    visible: () => false,
    ...over,
  } as MessageNotificationServices & { send: ReturnType<typeof vi.fn> };
}

function input(messages: RelayMessage[], over: Partial<MessageNotificationsInput> = {}): MessageNotificationsInput {
  return { enabled: true, ownPubkey: OWN, channels: [dm], messagesByChannel: new Map([["c-dm", messages]]), activeChannelId: null, ...over };
}

beforeEach(() => clearNotifiedIds());
afterEach(() => {
  vi.useRealTimers();
  rememberNotificationPermission(false);
});

describe("useMessageNotifications", () => {
  it("a failed notification is tried again, three times at most, then given up", async () => {
    vi.useFakeTimers();
    const fake = services({ send: vi.fn(async () => false) });
    const { rerender } = renderHook(({ props }) => useMessageNotifications(props, fake), { initialProps: { props: input([msg("m1")]) } });
    await act(async () => {});
    expect(fake.send).toHaveBeenCalledTimes(1);
    for (let i = 0; i < 4; i++) await act(async () => vi.advanceTimersByTimeAsync(NOTIFICATION_RETRY_MS));
    expect(fake.send).toHaveBeenCalledTimes(3);
    // A new message brings no old failure along.
    rerender({ props: input([msg("m1"), msg("m2")]) });
    await act(async () => {});
    expect(fake.send.mock.calls.map(([n]) => (n as { body: string }).body)).toEqual(["text m1", "text m1", "text m1", "text m2"]);
    expect(fake.playTone).not.toHaveBeenCalled();
  });

  it("overlapping passes never send one message twice; a shown one plays its tone", async () => {
    let release: (shown: boolean) => void = () => {};
    const fake = services({ send: vi.fn(() => new Promise<boolean>((resolve) => (release = resolve))) });
    const { rerender } = renderHook(({ props }) => useMessageNotifications(props, fake), { initialProps: { props: input([msg("m1")]) } });
    rerender({ props: input([msg("m1")], { activeChannelId: "c-other" }) });
    rerender({ props: input([msg("m1")], { threadFocused: false }) });
    expect(fake.send).toHaveBeenCalledTimes(1);
    await act(async () => release(true));
    expect(fake.playTone).toHaveBeenCalledWith("dm");
    expect(fake.requestPermission).toHaveBeenCalled();
  });

  it("messages from before the connection never notify, nor does anything while disabled", async () => {
    const fake = services();
    const { rerender } = renderHook(({ props }) => useMessageNotifications(props, fake), {
      initialProps: { props: input([msg("old", NOW / 1000 - 1), msg("new")], { enabled: false }) },
    });
    await act(async () => {});
    expect(fake.send).not.toHaveBeenCalled();
    rerender({ props: input([msg("old", NOW / 1000 - 1), msg("new")]) });
    await waitFor(() => expect(fake.send).toHaveBeenCalledTimes(1));
    expect(fake.send.mock.calls[0]?.[0]).toMatchObject({ body: "text new" });
  });

  it("the agent's need is told once, when it begins, and only while the page is hidden", async () => {
    const fake = services();
    const bot = { id: "b-1", name: "Scout" };
    const props = (over: Partial<MessageNotificationsInput>) => input([], { harnessBot: bot, harnessBotMessages: [], ...over });
    const { rerender } = renderHook(({ p }) => useMessageNotifications(p, fake), { initialProps: { p: props({}) } });
    const control = { "b-1": { held: true, helpReason: "Approve the login" } };
    rerender({ p: props({ harnessComputerControl: control }) });
    rerender({ p: props({ harnessComputerControl: { ...control } }) });
    await waitFor(() => expect(fake.send).toHaveBeenCalledTimes(1));
    expect(fake.send.mock.calls[0]?.[0]).toEqual({ reason: "needsYou", title: "Scout needs you", body: "Approve the login", botId: "zezi-voz" });
    await waitFor(() => expect(fake.playTone).toHaveBeenCalledWith("needsYou"));

    const visible = services({ visible: () => true });
    const second = renderHook(({ p }) => useMessageNotifications(p, visible), { initialProps: { p: props({}) } });
    second.rerender({ p: props({ harnessBot: { ...bot, unread: true } }) });
    await act(async () => {});
    expect(visible.send).not.toHaveBeenCalled();
  });

  it("in the desktop program the notification goes to the native plugin", async () => {
    const bridge = installFakeBridge({
      "plugin:notification|is_permission_granted": { ok: true },
      "plugin:notification|notify": { ok: null },
    });
    renderHook(() => useMessageNotifications(input([msg("m1", Date.now() / 1000 + 1)])));
    await waitFor(() => expect(bridge.callsOf("plugin:notification|notify")).toHaveLength(1));
    expect(bridge.callsOf("plugin:notification|notify")[0]?.args).toEqual({ options: { title: "Direct message", body: "text m1" } });
  });
});
