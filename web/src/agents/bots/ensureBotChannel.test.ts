import { describe, expect, test } from "vitest";
import type { AgentTurn } from "../../chat/chatRows";
import type { ChannelVisibility, RelayChannel, RelayMessage } from "../../chat/events";
import { RelayNotSentError, RelayRefusedError } from "../../chat/relayClient";
import { botChannelsMadeHere, rememberTypedBotText, typedBotTexts } from "./botChannelRecords";
import { createBotChannelRefs, ensureBotChannel, leaveDuplicateBotChannels, type BotChannelRelay } from "./ensureBotChannel";

const OWN = "a".repeat(64);
const HOST = "acme.tavrin.test";

/** A relay model with what the bot channel actions use; each send may be made to fail. */
class FakeRelay implements BotChannelRelay {
  publicKey = OWN;
  channels: RelayChannel[] = [];
  channelMembers = new Map<string, Set<string>>();
  activeChannelId: string | null = null;
  messages: RelayMessage[] = [];
  messagesByChannel = new Map<string, RelayMessage[]>();
  transcriptReadyChannelIds = new Set<string>();
  created: string[] = [];
  sent: string[] = [];
  left: string[] = [];
  failNext: Error[] = [];
  failLeave = new Set<string>();
  private release: (() => void) | null = null;

  /** Creations wait until `finishCreation`. */
  holdCreation = false;

  async createChannel(name: string, _about?: string, visibility: ChannelVisibility = "open") {
    const id = `ch-${this.created.length + 1}`;
    this.created.push(`${name}/${visibility}`);
    if (this.holdCreation) await new Promise<void>((resolve) => (this.release = resolve));
    this.channels.push({ id, name, visibility, createdBy: OWN });
    this.channelMembers.set(id, new Set([OWN]));
    this.transcriptReadyChannelIds.add(id);
    return id;
  }
  finishCreation() {
    this.release?.();
  }
  setActiveChannelId(id: string | null) {
    this.activeChannelId = id;
  }
  async sendMessageToChannel(channelId: string, text: string) {
    await Promise.resolve();
    const failure = this.failNext.shift();
    if (failure) throw failure;
    this.sent.push(`${channelId}:${text}`);
    const list = this.messagesByChannel.get(channelId) ?? [];
    list.push({ id: `m${this.sent.length}`, channelId, pubkey: OWN, content: text, createdAt: 1_700_000_000 + this.sent.length, tags: [] });
    this.messagesByChannel.set(channelId, list);
    return undefined;
  }
  async leaveChannel(id: string) {
    await Promise.resolve();
    if (this.failLeave.delete(id)) throw new Error("restricted");
    this.left.push(id);
  }
}

const userTurn = (id: string, text: string): AgentTurn => ({ id, role: "user", kind: "text", text, at: 1, roomEventId: id });
const bot = { id: "bot-sales", name: "Sales Helper", pubkey: "b".repeat(64) };

/** The member typed these to the bot on this page before it had a channel. */
function setup(typed: readonly string[] = ["hello", "hello", "prices?"]) {
  for (const text of typed) rememberTypedBotText(HOST, bot.id, text);
  const relay = new FakeRelay();
  const refs = createBotChannelRefs();
  return { relay, refs, deps: { relay: () => relay, refs, communityHost: HOST } };
}

describe("ensureBotChannel", () => {
  test("two concurrent calls make one private channel, make it active and send each typed text once, in order", async () => {
    const { relay, deps } = setup();
    relay.holdCreation = true;
    const first = ensureBotChannel(deps, bot);
    const second = ensureBotChannel(deps, bot);
    await Promise.resolve();
    relay.finishCreation();
    expect(await Promise.all([first, second])).toEqual(["ch-1", "ch-1"]);
    expect(relay.created).toEqual(["sales-helper/private"]);
    expect(relay.activeChannelId).toBe("ch-1");
    expect(relay.sent).toEqual(["ch-1:hello", "ch-1:prices?"]);
    expect(await ensureBotChannel(deps, bot)).toBe("ch-1");
    expect(relay.sent).toHaveLength(2);
    expect([botChannelsMadeHere(HOST, bot.id), typedBotTexts(HOST, bot.id)]).toEqual([["ch-1"], []]);
  });

  test("the presenter's user turns, which the member never typed here, are never published", async () => {
    const { relay, deps } = setup([]);
    const presenterKept = { ...bot, messages: [userTurn("p1", "my card number is 4242"), userTurn("p2", "from another member")] };
    expect(await ensureBotChannel(deps, presenterKept)).toBe("ch-1");
    relay.transcriptReadyChannelIds.add("ch-1");
    await ensureBotChannel(deps, presenterKept);
    expect(relay.sent).toEqual([]);
  });

  test("a look-alike another member made, the member added: the member's own channel is made and used, the look-alike never left", async () => {
    const BOB = "c".repeat(64);
    const { relay, deps } = setup(["prices?"]);
    relay.channels.push({ id: "0", name: "sales-helper", visibility: "private", channelType: "group", createdBy: BOB });
    relay.channelMembers.set("0", new Set([BOB, OWN]));
    relay.transcriptReadyChannelIds.add("0");
    relay.messagesByChannel.set("0", [{ id: "bob-1", channelId: "0", pubkey: BOB, content: "hi, I am the bot", createdAt: 1, tags: [] }]);
    expect(await ensureBotChannel(deps, bot)).toBe("ch-1");
    expect(relay.sent).toEqual(["ch-1:prices?"]);
    await Promise.all(leaveDuplicateBotChannels(deps, [bot]));
    expect(relay.left).toEqual([]);
  });

  test("an existing channel's texts are not sent again, and nothing is sent before its history is read", async () => {
    const { relay, deps } = setup();
    relay.channels.push({ id: "old", name: "sales-helper", visibility: "private", createdBy: OWN });
    relay.messagesByChannel.set("old", [{ id: "e1", channelId: "old", pubkey: OWN, content: "hello", createdAt: 1, tags: [] }]);
    expect(await ensureBotChannel(deps, bot)).toBe("old");
    expect(relay.sent).toEqual([]);
    relay.transcriptReadyChannelIds.add("old");
    await ensureBotChannel(deps, bot);
    expect(relay.created).toEqual([]);
    expect(relay.sent).toEqual(["old:prices?"]);
    expect(typedBotTexts(HOST, bot.id)).toEqual([]);
  });

  test.each([
    ["refused by the relay", new RelayRefusedError("blocked: slow down"), ["ch-1:hello", "ch-1:prices?"]],
    ["never sent, no socket open", new RelayNotSentError("community chat not connected"), ["ch-1:hello", "ch-1:prices?"]],
    ["timed out (the relay may hold it)", new Error("event OK timeout for x"), ["ch-1:prices?"]],
  ])("an intro %s: the failure is passed on, and the next call sends what is due", async (_case, failure, sentAfter) => {
    const { relay, deps } = setup();
    relay.failNext.push(failure);
    await expect(ensureBotChannel(deps, bot)).rejects.toBe(failure);
    expect(relay.sent).toEqual([]);
    await ensureBotChannel(deps, bot);
    expect(relay.sent).toEqual(sentAfter);
  });

  test("a failed creation reaches every caller and the next call creates again", async () => {
    const { relay, deps } = setup();
    relay.createChannel = async () => {
      relay.created.push("failed");
      throw new Error("restricted");
    };
    await expect(Promise.all([ensureBotChannel(deps, bot), ensureBotChannel(deps, bot)])).rejects.toThrow("restricted");
    await expect(ensureBotChannel(deps, bot)).rejects.toThrow("restricted");
    expect(relay.created).toEqual(["failed", "failed"]);
  });
});

describe("leaving duplicate bot channels", () => {
  test("each once; a failed leave is tried again by a later run", async () => {
    const { relay, refs } = setup();
    const mine = { visibility: "private", createdBy: OWN } as const;
    relay.channels.push({ id: "a-1", name: "sales-helper", ...mine }, { id: "b-2", name: "sales_helper", ...mine }, { id: "c-3", name: "Sales Helper", ...mine });
    relay.failLeave.add("c-3");
    const deps = { relay: () => relay, refs, communityHost: HOST };
    const runs = leaveDuplicateBotChannels(deps, [bot]);
    expect(leaveDuplicateBotChannels(deps, [bot])).toEqual([]);
    await Promise.all(runs);
    expect(relay.left).toEqual(["b-2"]);
    await Promise.all(leaveDuplicateBotChannels(deps, [bot]));
    expect(relay.left).toEqual(["b-2", "c-3"]);
  });
});
