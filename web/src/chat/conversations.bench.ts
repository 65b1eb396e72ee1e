// @vitest-environment node
// The sidebar's entries are decorated again whenever the relay model changes: a community of 300
// conversations with 200 messages each, every entry with its preview and unread count. Target:
// under 20 ms a pass. Run with `npm run bench` (and `make bench`); not part of the tests.
import { bench, describe } from "vitest";
import type { ConversationEntry } from "./conversationEntry";
import { decorateEntries, type ConversationScope } from "./conversations";
import type { RelayChannel, RelayMessage } from "./events";

const hex = (n: number) => n.toString(16).padStart(64, "0");
const OWN = hex(1);
const channels: RelayChannel[] = [];
const entries: ConversationEntry[] = [];
const messagesByChannel = new Map<string, RelayMessage[]>();
const lastReadMap: Record<string, number> = {};
for (let c = 0; c < 300; c++) {
  const id = `channel-${c}`;
  channels.push({ id, name: id, visibility: c % 3 === 0 ? "private" : "open", channelType: c % 3 === 0 ? "dm" : "group" });
  entries.push({ id, name: id, label: id, kind: c % 3 === 0 ? "person" : "stream" });
  const messages: RelayMessage[] = [];
  for (let m = 0; m < 200; m++) {
    const pubkey = m % 4 === 0 ? OWN : hex(0x100 + (m % 7));
    const content = m % 10 === 0 ? `see https://example.com/${c}/${m} and **this**` : `message ${m} in ${id} with some words`;
    messages.push({ id: `${c}-${m}`, channelId: id, pubkey, content, createdAt: 1_700_000_000 + m * 30, tags: [["h", id]] });
  }
  messagesByChannel.set(id, messages);
  if (c % 2 === 0) lastReadMap[id] = 1_700_000_000 + 100 * 30;
}

const scope: ConversationScope = {
  relay: {
    connectionState: "connected",
    publicKey: OWN,
    channels,
    channelMembers: new Map(),
    activeChannelId: "channel-1",
    messages: messagesByChannel.get("channel-1")!,
    messagesByChannel,
    reactions: [],
    reactionsByChannel: new Map(),
    transcriptReadyChannelIds: new Set(["channel-1"]),
    userProfiles: new Map(),
  },
  entries,
  seedMap: {},
  tenantUrl: "wss://acme.tavrin.test",
  viewedId: "channel-1",
};

describe("conversation decoration", () => {
  bench(
    "300 conversations of 200 messages each",
    () => {
      decorateEntries(scope, entries, { lastReadMap, documentVisible: true, implicitCutoff: 1_700_003_000 });
    },
    { time: 2_000, warmupTime: 500 },
  );
});
