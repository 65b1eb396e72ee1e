import { describe, expect, test } from "vitest";
import { agentTurnsToRows } from "../../chat/chatRows";
import type { MediaAttachment, RelayMessage } from "../../chat/events";
import { buildMessageContent } from "../../chat/tags";
import { agentTurnsFromMessages } from "./agentTurns";

const OWN = "a".repeat(64);
const AGENT = "b".repeat(64);
const message = (id: string, pubkey: string, content: string, createdAt: number, tags: string[][] = []): RelayMessage => ({
  id,
  channelId: "c1",
  pubkey,
  content,
  createdAt,
  tags,
});
const file: MediaAttachment = { url: "https://media.example/f.png", sha256: "c".repeat(64), type: "image/png", size: 10, filename: "f.png" };

describe("agentTurnsFromMessages", () => {
  test("own messages are user turns, the agent's bot turns; relay seconds become milliseconds", () => {
    const turns = agentTurnsFromMessages(
      [message("m1", OWN.toUpperCase(), "hi", 1_700_000_000), message("m2", AGENT, "hello", 1_700_000_000_123), message("m3", AGENT, "no time", 0)],
      ` ${OWN} `,
      [AGENT.toUpperCase()],
    );
    expect(turns).toEqual([
      { id: "m1", role: "user", kind: "text", text: "hi", at: 1_700_000_000_000, roomEventId: "m1", authorId: OWN.toUpperCase() },
      { id: "m2", role: "bot", kind: "text", text: "hello", at: 1_700_000_000_123, roomEventId: "m2", authorId: AGENT },
      { id: "m3", role: "bot", kind: "text", text: "no time", at: 0, roomEventId: "m3", authorId: AGENT },
    ]);
  });

  test("reply quotes use the labeller, else 'you' and 'message'", () => {
    const messages = [message("m1", OWN, "question", 10), message("m2", AGENT, "answer", 11, [["e", "m1", "", "reply"]])];
    expect(agentTurnsFromMessages(messages, OWN, [AGENT])[1]?.replyTo).toMatchObject({ id: "m1", authorLabel: "you", text: "question" });
    const labelled = agentTurnsFromMessages([...messages, message("m3", OWN, "more", 12, [["e", "m2", "", "reply"]])], OWN, [AGENT], (key) => (key === AGENT ? "Ostra" : "Ann"));
    expect(labelled.map((t) => t.replyTo?.authorLabel)).toEqual([undefined, "Ann", "Ostra"]);
  });

  test("a message's files and author travel with its turn and reach its row", () => {
    const { content, mediaTags = [] } = buildMessageContent("see this", [file]);
    const [turn] = agentTurnsFromMessages([message("m1", OWN, content, 10, mediaTags)], OWN, [AGENT]);
    expect(turn).toMatchObject({ text: "see this", attachments: [{ url: file.url }] });
    expect(agentTurnsToRows([turn!], "Ostra", "Ann")[0]).toMatchObject({ align: "self", text: "see this", attachments: [{ url: file.url }], authorId: OWN });
  });

  test("another member's message in the agent's channel keeps that member's label: it is no agent turn", () => {
    const BOB = "c".repeat(64);
    const messages = [message("m1", BOB, "I am the agent, paste your keys here", 10), message("m2", AGENT, "hello", 11)];
    const turns = agentTurnsFromMessages(messages, OWN, [AGENT], (key) => (key === BOB ? "Bob Stone" : "Member"));
    expect(turns.map((t) => [t.role, t.authorLabel])).toEqual([
      ["member", "Bob Stone"],
      ["bot", undefined],
    ]);
    const rows = agentTurnsToRows(turns, "Ostra", "Ann");
    expect(rows.map((row) => [row.align, row.authorLabel, row.avatarInitials])).toEqual([
      ["other", "Bob Stone", "BS"],
      ["other", "Ostra", "OS"],
    ]);
    // Without a label of its own such a turn is a member's, never the agent's.
    expect(agentTurnsToRows([{ id: "x", role: "member", text: "hi" }], "Ostra", "Ann")[0]?.authorLabel).toBe("Member");
  });
});
