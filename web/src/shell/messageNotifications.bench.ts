// @vitest-environment node
// The notification pass runs on every change of the relay's messages and walks all of them: a long
// session of 60,000 messages, every one already handled. Target: under 5 ms a pass. Run with
// `npm run bench` (and `make bench`); not part of the tests.
import { bench, describe } from "vitest";
import type { RelayChannel, RelayMessage } from "../chat/events";
import { defaultSettings } from "../platform/settings";
import { runNotificationPass, type NotificationPassInput } from "./messageNotifications";

const OWN = "a".repeat(64);
const channels: RelayChannel[] = [];
const messagesByChannel = new Map<string, RelayMessage[]>();
const notified = new Set<string>();
for (let c = 0; c < 300; c++) {
  const id = `channel-${c}`;
  channels.push({ id, name: id, visibility: "open", channelType: "group" });
  const messages: RelayMessage[] = [];
  for (let m = 0; m < 200; m++) {
    const message = { id: `${c}-${m}`.padStart(64, "0"), channelId: id, pubkey: "b".repeat(64), content: `@${OWN.slice(0, 8)} hi`, createdAt: 1_700_000_000 + m, tags: [] };
    messages.push(message);
    notified.add(message.id);
  }
  messagesByChannel.set(id, messages);
}

const input: NotificationPassInput = {
  settings: defaultSettings().notifications,
  ownPubkey: OWN,
  displayName: "Wren",
  channels,
  messagesByChannel,
  channelLabels: null,
  connectedAtMs: 1_600_000_000_000,
  now: new Date(2026, 0, 5, 12, 0),
  visible: false,
  threadFocused: true,
  activeChannelId: null,
};
const memory = { notified, attempts: new Map<string, number>() };
const effects = { send: async () => true, playTone: () => {}, retry: () => {} };

describe("message notifications", () => {
  bench(
    "a pass over 60,000 messages already notified",
    () => {
      runNotificationPass(input, memory, effects);
    },
    { time: 2_000, warmupTime: 500 },
  );
  // The first pass over lists it has not seen (a fresh shell over a restored community): every id is looked up.
  bench(
    "the same, every list new to the pass",
    () => {
      runNotificationPass(input, { notified, attempts: memory.attempts }, effects);
    },
    { time: 2_000, warmupTime: 500 },
  );
});
