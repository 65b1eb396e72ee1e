// @vitest-environment node
// A presenter bot's page works out its transcript on every change of the relay's messages: 10,000
// messages in the bot's two channels (its direct channel and an older alias) with 200 turns the
// presenter keeps, half of them already echoed by the relay.
// Run with `npm run bench` (and `make bench`); the target is under 40 ms.
import { bench, describe } from "vitest";
import type { AgentTurn } from "../../chat/chatRows";
import type { RelayMessage } from "../../chat/events";
import { botTurnTranscript } from "./botTurnTranscript";

const OWN = "a".repeat(64);
const BOT = "b".repeat(64);
const bot = { id: "bot-sales", name: "Sales Helper", pubkey: BOT };
const channels = [
  { id: "c-direct", name: "sales-helper", visibility: "private" as const, channelType: "group" as const, createdBy: OWN },
  { id: "c-alias", name: "dm", visibility: "private" as const, channelType: "dm" as const, memberPubkeys: new Set([OWN, BOT]) },
];
const START = 1_700_000_000;
const message = (i: number, channelId: string): RelayMessage => ({
  id: i.toString(16).padStart(64, "0"),
  channelId,
  pubkey: i % 2 === 0 ? OWN : BOT,
  content: i % 2 === 0 ? `Question ${i}: how is the deal with customer ${i % 97} going?` : `Answer ${i}: the proposal went out, waiting on legal review.`,
  createdAt: START + i,
  tags: i % 5 === 0 ? [["e", (i - 1).toString(16).padStart(64, "0"), "", "reply"]] : [],
});
const direct = Array.from({ length: 6_000 }, (_, i) => message(i * 2, "c-direct"));
const alias = Array.from({ length: 4_000 }, (_, i) => message(i * 2 + 1, "c-alias"));
const messagesByChannel = new Map([
  ["c-direct", direct],
  ["c-alias", alias],
]);
const localTurns: AgentTurn[] = Array.from({ length: 200 }, (_, i) => ({
  id: `p${i}`,
  role: i % 2 === 0 ? "user" : "bot",
  kind: "text",
  text: i < 100 ? direct[i]!.content : `Local turn ${i}`,
  at: (START + 20_000 + i) * 1000,
  roomEventId: `p${i}`,
}));

describe("bot transcript", () => {
  bench("botTurnTranscript: 10,000 messages in two channels, 200 local turns", () => {
    botTurnTranscript({ bot, channels, ownPubkey: OWN, activeChannelId: "c-direct", activeMessages: direct, messagesByChannel, localTurns });
  });
});
