import { describe, expect, test, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import type { PresenterBot } from "../agents/presenterTypes";
import type { RelayChannel } from "../chat/events";
import type { CommunityRelay } from "../chat/relayModel";
import { useBotPageChannel, useDuplicateBotChannelCleanup, type ShellBots } from "./useShellBots";

const OWN = "a".repeat(64);
const bot = { id: "bot-sales", name: "Sales Helper", pubkey: "b".repeat(64), messages: [] } as unknown as PresenterBot;

function relayWith(channels: RelayChannel[], ready: string[] = [], extra: Partial<CommunityRelay> = {}): CommunityRelay {
  return { publicKey: OWN, channels, channelMembers: new Map(), transcriptReadyChannelIds: new Set(ready), channelsLoading: false, ...extra } as unknown as CommunityRelay;
}

function fakeBots() {
  return {
    agents: [],
    agentPubkeys: new Map(),
    ensureBotChannel: vi.fn<ShellBots["ensureBotChannel"]>(() => Promise.reject(new Error("restricted"))),
    allBotChannelIds: () => [],
    leaveDuplicateChannels: vi.fn<ShellBots["leaveDuplicateChannels"]>(),
    rememberTypedText: () => undefined,
    setTurnOwner: (_id: string, owner: Parameters<ShellBots["setTurnOwner"]>[1]) => owner,
    ownerOverrideCount: 0,
    communityHost: "acme.tavrin.test",
  } satisfies ShellBots;
}

describe("a presenter bot's page", () => {
  test("ensures its channel while connected and listed, again when channels change or its history is read; failures are dropped", async () => {
    const bots = fakeBots();
    const channel: RelayChannel = { id: "c1", name: "sales-helper", visibility: "private", createdBy: OWN };
    const { rerender } = renderHook((props: { relay: CommunityRelay; connected: boolean; botPage: boolean; bot: PresenterBot | undefined }) => useBotPageChannel({ bots, ...props }), {
      initialProps: { relay: relayWith([]), connected: false, botPage: true, bot },
    });
    rerender({ relay: relayWith([], [], { channelsLoading: true }), connected: true, botPage: true, bot });
    expect(bots.ensureBotChannel).not.toHaveBeenCalled();
    rerender({ relay: relayWith([]), connected: true, botPage: true, bot });
    rerender({ relay: relayWith([channel]), connected: true, botPage: true, bot });
    rerender({ relay: relayWith([channel]), connected: true, botPage: true, bot });
    rerender({ relay: relayWith([channel], ["c1"]), connected: true, botPage: true, bot });
    await act(async () => undefined);
    expect(bots.ensureBotChannel).toHaveBeenCalledTimes(3);
    rerender({ relay: relayWith([channel], ["c1"]), connected: true, botPage: false, bot });
    rerender({ relay: relayWith([channel], ["c1"]), connected: true, botPage: true, bot: { ...bot, id: "ostra" } });
    expect(bots.ensureBotChannel).toHaveBeenCalledTimes(3);
  });
});

describe("duplicate bot channels", () => {
  test("are left once the channels are listed, and looked at again when channels or bots change", () => {
    const bots = fakeBots();
    const { rerender } = renderHook((props: { relay: CommunityRelay; list: PresenterBot[] }) => useDuplicateBotChannelCleanup(bots, props.relay, true, props.list), {
      initialProps: { relay: relayWith([], [], { channelsLoading: true }), list: [bot] },
    });
    expect(bots.leaveDuplicateChannels).not.toHaveBeenCalled();
    rerender({ relay: relayWith([]), list: [bot] });
    rerender({ relay: relayWith([]), list: [{ ...bot }] });
    expect(bots.leaveDuplicateChannels).toHaveBeenCalledTimes(1);
    rerender({ relay: relayWith([{ id: "c2", name: "sales_helper", visibility: "private" }]), list: [bot] });
    expect(bots.leaveDuplicateChannels).toHaveBeenCalledTimes(2);
  });
});
