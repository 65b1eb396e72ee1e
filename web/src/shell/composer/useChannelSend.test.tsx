import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { MediaAttachment, RelayMessage } from "../../chat/events";
import { buildMessageContent } from "../../chat/tags";
import type { ComposerReplyTarget } from "./pendingMessage";
import { SENT_CONFIRMATION_MS, useChannelSend, type ChannelSendAction, type ChannelSendOptions } from "./useChannelSend";

const notifySent = vi.hoisted(() => vi.fn(async (): Promise<"desktop" | "inline"> => "inline"));
vi.mock("../sentNotification", () => ({ notifySent }));
const uploadMedia = vi.hoisted(() => vi.fn());
vi.mock("../../chat/media/upload", () => ({ uploadMedia }));

const OWN = "ab".repeat(32);
const TENANT = "wss://relay.tenant.example";
const REPLY: ComposerReplyTarget = { id: "m0", rootId: "m0", authorLabel: "Bob", text: "question?", pubkey: "cd".repeat(32) };
const asFile = (name: string) => new File([new Uint8Array([1])], name, { type: "image/png" });
const uploaded = (name: string): MediaAttachment => ({ url: `https://media.example/${name}`, sha256: "1".repeat(64), size: 1, type: "image/png", filename: name });

function relayMessage(id: string, text: string, attachments: MediaAttachment[] = []): RelayMessage {
  const { content, mediaTags } = buildMessageContent(text, attachments);
  return { id, channelId: "c1", pubkey: OWN, content, createdAt: 1, tags: mediaTags ?? [] };
}

interface Script {
  send: ReturnType<typeof vi.fn<ChannelSendAction>>;
  resolve: () => void;
  reject: (error: Error) => void;
}

function scriptedSend(): Script {
  const script = {} as Script;
  script.send = vi.fn<ChannelSendAction>(
    () =>
      new Promise((resolve, reject) => {
        script.resolve = () => resolve(undefined);
        script.reject = reject;
      }),
  );
  return script;
}

function mount(script: Script, over: Partial<ChannelSendOptions> = {}) {
  const initialProps: ChannelSendOptions = {
    canSend: true,
    send: script.send,
    messages: [],
    ownKey: OWN,
    targetLabel: "general",
    tenantUrl: TENANT,
    ...over,
  };
  return renderHook((props: ChannelSendOptions) => useChannelSend(props), { initialProps });
}

const flush = () =>
  act(async () => {
    for (let i = 0; i < 6; i += 1) await Promise.resolve();
  });

beforeEach(() => {
  vi.useFakeTimers();
  uploadMedia.mockImplementation(async (file: File) => uploaded(file.name));
});
afterEach(() => {
  vi.useRealTimers();
  notifySent.mockClear();
  uploadMedia.mockReset();
});

describe("sending", () => {
  test("success: pending row at once, 'Message sent' for 2.5 s, the echo ends the send", async () => {
    const script = scriptedSend();
    const { result, rerender } = mount(script);
    act(() => result.current.setDraft("  hello  "));
    expect(result.current.canSubmit).toBe(true);
    act(() => result.current.submit());
    expect(script.send).toHaveBeenCalledWith("hello");
    expect(result.current.draft).toBe("");
    expect(result.current.sending).toBe(true);
    expect(result.current.canSubmit).toBe(false);
    expect(result.current.rowsWithPending([], "Alice")).toMatchObject([{ id: "pending:hello:", align: "self", text: "hello", avatarInitials: "AL" }]);
    expect([result.current.working, result.current.workingLabel]).toEqual([true, "Sending…"]);

    script.resolve();
    await flush();
    expect(notifySent).toHaveBeenCalledWith({ targetLabel: "general", content: "hello" });
    expect(result.current.sentVisible).toBe(true);
    act(() => {
      vi.advanceTimersByTime(SENT_CONFIRMATION_MS - 1);
    });
    expect(result.current.sentVisible).toBe(true);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(result.current.sentVisible).toBe(false);

    rerender({ canSend: true, send: script.send, messages: [relayMessage("e1", "hello")], ownKey: OWN, targetLabel: "general", tenantUrl: TENANT });
    expect(result.current.pending).toBeNull();
    expect(result.current.sending).toBe(false);
    expect(result.current.working).toBe(false);
    expect(result.current.rowsWithPending([], "Alice")).toEqual([]);
  });

  test("a desktop confirmation shows no inline line", async () => {
    notifySent.mockResolvedValueOnce("desktop");
    const script = scriptedSend();
    const { result } = mount(script);
    act(() => result.current.setDraft("hi"));
    act(() => result.current.submit());
    script.resolve();
    await flush();
    expect(notifySent).toHaveBeenCalledTimes(1);
    expect(result.current.sentVisible).toBe(false);
  });

  test("a second submit is ignored while a send or an upload runs", async () => {
    const script = scriptedSend();
    const { result } = mount(script);
    act(() => result.current.setDraft("one"));
    act(() => {
      result.current.submit();
      result.current.submit();
    });
    act(() => result.current.setDraft("two"));
    act(() => result.current.submit());
    expect(script.send).toHaveBeenCalledTimes(1);

    script.reject(new Error("offline"));
    await flush();
    let release!: () => void;
    uploadMedia.mockImplementationOnce(() => new Promise((resolve) => (release = () => resolve(uploaded("slow.png")))));
    act(() => void result.current.attachments.addFiles([asFile("slow.png")]));
    await flush();
    expect(result.current.canSubmit).toBe(false);
    act(() => result.current.submit());
    expect(script.send).toHaveBeenCalledTimes(1);
    release();
    await flush();
    expect(result.current.canSubmit).toBe(true);
  });

  test.each<[string, boolean, ComposerReplyTarget | null, unknown[]]>([
    ["text", false, null, ["hi"]],
    ["text and files", true, null, ["hi", [uploaded("a.png")]]],
    ["text, files and reply", true, REPLY, ["hi", [uploaded("a.png")], REPLY]],
    ["text and reply: no file list", false, REPLY, ["hi", undefined, REPLY]],
  ])("arguments: %s", async (_name, withFile, reply, args) => {
    const script = scriptedSend();
    const { result } = mount(script);
    if (withFile) {
      await act(() => result.current.attachments.addFiles([asFile("a.png")]));
    }
    act(() => {
      result.current.setDraft("hi");
      result.current.setReplyTo(reply);
    });
    act(() => result.current.submit());
    expect(script.send.mock.calls[0]).toEqual(args);
    expect(result.current.replyTo).toBeNull();
    expect(result.current.attachments.attachments).toEqual([]);
  });

  test("nothing to send, or sending not possible: nothing happens", () => {
    const script = scriptedSend();
    const { result, rerender } = mount(script);
    act(() => result.current.setDraft("   "));
    act(() => result.current.submit());
    rerender({ canSend: false, send: script.send, messages: [], ownKey: OWN, targetLabel: "general", tenantUrl: TENANT });
    act(() => result.current.setDraft("hi"));
    expect(result.current.canSubmit).toBe(false);
    expect(script.send).not.toHaveBeenCalled();
  });
});

describe("a failed send gives everything back", () => {
  /** A send of text, a reply and one file, still running. */
  async function sendThatWillFail() {
    const script = scriptedSend();
    const { result } = mount(script);
    await act(() => result.current.attachments.addFiles([asFile("a.png")]));
    act(() => {
      result.current.setDraft("first try");
      result.current.setReplyTo(REPLY);
    });
    act(() => result.current.submit());
    return { script, result };
  }

  test("text, reply and files come back, with the error", async () => {
    const { script, result } = await sendThatWillFail();
    script.reject(new Error("relay refused: blocked"));
    await flush();
    expect(result.current.draft).toBe("first try");
    expect(result.current.replyTo).toEqual(REPLY);
    expect(result.current.attachments.attachments).toEqual([uploaded("a.png")]);
    expect(result.current.sendError).toBe("relay refused: blocked");
    expect(result.current.pending).toBeNull();
    expect(result.current.sending).toBe(false);
    expect(notifySent).not.toHaveBeenCalled();
  });

  test("what was typed, attached and replied to meanwhile is kept", async () => {
    const newer: ComposerReplyTarget = { id: "m9", authorLabel: "Cy", text: "later" };
    const { script, result } = await sendThatWillFail();
    await act(() => result.current.attachments.addFiles([asFile("b.png")]));
    act(() => {
      result.current.setDraft("typed meanwhile");
      result.current.setReplyTo(newer);
    });
    script.reject(new Error("timed out"));
    await flush();
    expect(result.current.draft).toBe("first try\ntyped meanwhile");
    expect(result.current.replyTo).toEqual(newer);
    expect(result.current.attachments.attachments.map((a) => a.filename)).toEqual(["a.png", "b.png"]);
  });
});

describe("echo", () => {
  test("the same text sent twice shows the second pending row until its own copy arrives", () => {
    const script = scriptedSend();
    const earlier = relayMessage("old", "same");
    const { result, rerender } = mount(script, { messages: [earlier] });
    act(() => result.current.setDraft("same"));
    act(() => result.current.submit());
    const props = { canSend: true, send: script.send, ownKey: OWN, targetLabel: "general", tenantUrl: TENANT };
    rerender({ ...props, messages: [earlier] });
    expect(result.current.rowsWithPending([], "A")).toHaveLength(1);
    rerender({ ...props, messages: [earlier, relayMessage("new", "same")] });
    expect(result.current.rowsWithPending([], "A")).toEqual([]);
    expect(result.current.sending).toBe(false);
  });

  test("a bot channel stays sending while its agent works, then ends", () => {
    const script = scriptedSend();
    const props = { canSend: true, send: script.send, ownKey: OWN, targetLabel: "Ostra", tenantUrl: TENANT, isBotChannel: true };
    const { result, rerender } = renderHook((p: ChannelSendOptions) => useChannelSend(p), {
      initialProps: { ...props, messages: [] as RelayMessage[], agentWorking: false } as ChannelSendOptions,
    });
    act(() => result.current.setDraft("do it"));
    act(() => result.current.submit());
    expect(result.current.workingLabel).toBe("Ostra is working");
    rerender({ ...props, messages: [relayMessage("e1", "do it")], agentWorking: true });
    expect(result.current.pending).toBeNull();
    expect([result.current.sending, result.current.working]).toEqual([true, true]);
    rerender({ ...props, messages: [relayMessage("e1", "do it")], agentWorking: false });
    expect([result.current.sending, result.current.working]).toEqual([false, false]);
  });
});
