import { describe, expect, test } from "vitest";
import type { MediaAttachment, RelayMessage } from "../../chat/events";
import { buildMessageContent } from "../../chat/tags";
import {
  attachmentsMatch,
  createPendingMessage,
  matchesPendingMessage,
  mergeAttachments,
  messageMatchesPending,
  pendingMessageId,
  pendingRow,
  restoredDraft,
  withPendingRow,
} from "./pendingMessage";

const OWN = "ab".repeat(32);
const OTHER = "cd".repeat(32);
const HASH = "12".repeat(32);
const PNG: MediaAttachment = { url: "https://media.example/a.png", sha256: HASH, type: "image/png", size: 10, filename: "a.png" };
const PDF: MediaAttachment = { url: "https://media.example/b.pdf", sha256: "34".repeat(32), type: "application/pdf", size: 20, filename: "b.pdf" };

function message(id: string, text: string, attachments: MediaAttachment[] = [], pubkey = OWN): RelayMessage {
  const { content, mediaTags } = buildMessageContent(text, attachments);
  return { id, channelId: "c", pubkey, content, createdAt: 1, tags: mediaTags ?? [] };
}

describe("pending record and row", () => {
  test("id, published content and the own row", () => {
    const reply = { id: "m1", authorLabel: "Bob", text: "hi" };
    const pending = createPendingMessage("look", [PNG], reply);
    expect(pendingMessageId(pending)).toBe(`pending:look:${PNG.url}`);
    expect(pendingMessageId(createPendingMessage("x", [], null))).toBe("pending:x:");
    expect(pending.publishedContent).toBe(`look\n![image](${PNG.url})`);
    expect(pendingRow(pending, "Alice Doe")).toEqual({
      id: `pending:look:${PNG.url}`,
      align: "self",
      authorLabel: "Alice Doe",
      avatarInitials: "AD",
      text: "look",
      attachments: [PNG],
      replyTo: reply,
      // The reply's thread root: the answered message itself when it has none.
      rootId: "m1",
    });
    expect(pendingRow(createPendingMessage("x", [], { ...reply, rootId: "r0" }), "A").rootId).toBe("r0");
    expect(pendingRow(createPendingMessage("x", [], null), null)).toMatchObject({ authorLabel: "", avatarInitials: "·" });
    expect(pendingRow(createPendingMessage("x", [], null), null).rootId).toBeUndefined();
    expect(withPendingRow([], pending, true, "A")).toEqual([]);
    expect(withPendingRow([], null, false, "A")).toEqual([]);
    expect(withPendingRow([], pending, false, "A")).toHaveLength(1);
  });
});

describe("echo matchers", () => {
  test.each<[string, MediaAttachment[], (pending: MediaAttachment[]) => MediaAttachment[], boolean]>([
    ["no pending, none found", [], () => [], true],
    ["no pending against a message with some", [], () => [PNG], false],
    ["same URL", [PNG], () => [{ ...PNG, sha256: "" }], true],
    ["same hash, other URL", [PNG], () => [{ ...PNG, url: "https://cdn.example/x" }], true],
    ["short hashes do not count", [{ ...PNG, sha256: "12" }], () => [{ ...PNG, url: "https://cdn.example/x", sha256: "12" }], false],
    ["one of two missing", [PNG, PDF], () => [PNG], false],
  ])("attachmentsMatch: %s", (_name, pending, found, expected) => {
    expect(attachmentsMatch(found(pending), pending)).toBe(expected);
  });

  const withFile = createPendingMessage("look", [PNG], null);
  test.each<[string, RelayMessage, ReturnType<typeof createPendingMessage>, boolean]>([
    ["published content", message("e1", "look", [PNG]), withFile, true],
    ["attachment lines stripped, matched by hash", { ...message("e1", "look", [{ ...PNG, url: "https://cdn.example/moved.png" }]) }, withFile, true],
    ["text only", message("e1", "hello"), createPendingMessage("hello", [], null), true],
    ["another author", message("e1", "hello", [], OTHER), createPendingMessage("hello", [], null), false],
    ["pending without files, message with one", message("e1", "hello", [PNG]), createPendingMessage("hello", [], null), false],
    ["other text", message("e1", "hello!"), createPendingMessage("hello", [], null), false],
    ["repeated text: the earlier message is not the echo", message("old", "hello"), createPendingMessage("hello", [], null, ["old"]), false],
    ["repeated text: the new copy is", message("new", "hello"), createPendingMessage("hello", [], null, ["old"]), true],
  ])("messageMatchesPending: %s", (_name, found, pending, expected) => {
    expect(messageMatchesPending(found, pending, ` ${OWN.toUpperCase()} `)).toBe(expected);
  });

  test("without an own key any author matches; rows match by text and files", () => {
    expect(messageMatchesPending(message("e1", "hello", [], OTHER), createPendingMessage("hello", [], null), null)).toBe(true);
    const row = { align: "self" as const, text: "look", attachments: [PNG] };
    expect(matchesPendingMessage(row, withFile)).toBe(true);
    expect(matchesPendingMessage({ ...row, align: "other" }, withFile)).toBe(false);
    expect(matchesPendingMessage({ ...row, attachments: [] }, withFile)).toBe(false);
  });
});

describe("giving a failed send back", () => {
  test.each([
    ["nothing typed since", "failed", "", "failed"],
    ["blank typed since", "failed", "  ", "failed"],
    ["typed since: failed text first", "failed", "new words", "failed\nnew words"],
    ["a send of files only", "", "new words", "new words"],
  ])("draft: %s", (_name, failed, current, expected) => {
    expect(restoredDraft(failed, current)).toBe(expected);
  });

  test("attachments: given back first, no repeats, at most 8", () => {
    const many = Array.from({ length: 7 }, (_, i) => ({ ...PDF, url: `https://media.example/${i}` }));
    expect(mergeAttachments([PNG], [PDF, PNG])).toEqual([PNG, PDF]);
    expect(mergeAttachments([PNG, PDF], many)).toEqual([PNG, PDF, ...many.slice(0, 6)]);
  });
});
