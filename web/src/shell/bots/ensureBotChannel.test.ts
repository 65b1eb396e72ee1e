import { describe, expect, test } from "vitest";
import type { AgentTurn } from "../../chat/chatRows";
import type { ChannelVisibility, RelayChannel, RelayMessage } from "../../chat/events";
import { RelayNotSentError, RelayRefusedError } from "../../chat/relayClient";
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
    this.channels.push({ id, name, visibility });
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
const bot = { id: "bot-sales", name: "Sales Helper", pubkey: "b".repeat(64), messages: [userTurn("p1", "hello"), userTurn("p2", "hello"), userTurn("p3", "prices?")] };

function setup() {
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
  });

  test("an existing channel's texts are not sent again, and nothing is sent before its history is read", async () => {
    const { relay, deps } = setup();
    relay.channels.push({ id: "old", name: "sales-helper", visibility: "private" });
    relay.messagesByChannel.set("old", [{ id: "e1", channelId: "old", pubkey: OWN, content: "hello", createdAt: 1, tags: [] }]);
    expect(await ensureBotChannel(deps, bot)).toBe("old");
    expect(relay.sent).toEqual([]);
    relay.transcriptReadyChannelIds.add("old");
    await ensureBotChannel(deps, bot);
    expect(relay.created).toEqual([]);
    expect(relay.sent).toEqual(["old:prices?"]);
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
    relay.channels.push({ id: "a-1", name: "sales-helper", visibility: "private" }, { id: "b-2", name: "sales_helper", visibility: "private" }, { id: "c-3", name: "Sales Helper", visibility: "private" });
    relay.failLeave.add("c-3");
    const deps = { relay: () => relay, refs };
    const runs = leaveDuplicateBotChannels(deps, [bot]);
    expect(leaveDuplicateBotChannels(deps, [bot])).toEqual([]);
    await Promise.all(runs);
    expect(relay.left).toEqual(["b-2"]);
    await Promise.all(leaveDuplicateBotChannels(deps, [bot]));
    expect(relay.left).toEqual(["b-2", "c-3"]);
  });
});
