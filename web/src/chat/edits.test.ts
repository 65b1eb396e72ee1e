import { describe, expect, test } from "vitest";
import { applyEditsToMessages, buildChatRowsWithEdits, renderMessageText } from "./edits";
import type { MessageEdit, RelayMessage } from "./events";

const ALICE = "a".repeat(64);
const BOB = "b".repeat(64);
const message = (id: string, pubkey = ALICE, content = `text ${id}`, over: Partial<RelayMessage> = {}): RelayMessage => ({ id, channelId: "c1", pubkey, content, createdAt: 100, tags: [], ...over });
const edit = (targetId: string, pubkey: string, content: string, createdAt: number, channelId = "c1"): MessageEdit => ({ id: `edit-${content}`, targetId, pubkey, content, createdAt, channelId });

describe("edits", () => {
  test("only the author's latest edit in the same channel applies", () => {
    const messages = [message("m1"), message("m2"), message("m3"), message("m4")];
    const edited = applyEditsToMessages(messages, [
      edit("m1", ALICE.toUpperCase(), "first", 5),
      edit("m1", ALICE, "later", 9),
      edit("m1", ALICE, "earlier", 7),
      edit("m2", BOB, "not yours", 9),
      edit("m3", ALICE, "one", 4),
      edit("m3", ALICE, "two (same time, later in the list)", 4),
      edit("m4", ALICE, "other channel", 9, "c2"),
    ]);
    expect(edited.map((m) => m.content)).toEqual(["later", "text m2", "two (same time, later in the list)", "text m4"]);
    expect(edited[1]).toBe(messages[1]);
    expect(messages[0]?.content).toBe("text m1");
  });

  test("rows are built from the edited text", () => {
    const rows = buildChatRowsWithEdits([message("m1")], ALICE, () => "Alice", [], [edit("m1", ALICE, "fixed", 2)]);
    expect(rows[0]).toMatchObject({ id: "m1", align: "self", authorLabel: "Alice", text: "fixed" });
  });

  test("renderMessageText gives the shown text", () => {
    expect(renderMessageText(message("m1", ALICE, "hi"))).toBe("hi");
    expect(renderMessageText({ ...message("m2"), unreadable: true })).toBe("This message could not be read.");
    expect(renderMessageText(undefined)).toBe("");
  });
});
