import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { createElement, memo, type ComponentProps } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { ChatRow } from "../../chat/chatRows";
import type { MediaAttachment } from "../../chat/events";
import { AgentChatPanel, type AgentChatPanelProps } from "./AgentChatPanel";
import type { AgentSendHandler } from "./usePanelSend";

const uploadMedia = vi.hoisted(() => vi.fn());
vi.mock("../../chat/media/upload", () => ({ uploadMedia }));

// Counts the list's renders: it is memoised, so a render means the rows or a handler changed.
const listRenders = vi.hoisted(() => ({ count: 0 }));
vi.mock("../../shell/conversation/ChatMessageList", async (original) => {
  const real = await original<typeof import("../../shell/conversation/ChatMessageList")>();
  const Counted = memo((props: ComponentProps<typeof real.ChatMessageList>) => {
    listRenders.count += 1;
    return createElement(real.ChatMessageList, props);
  });
  return { ...real, ChatMessageList: Counted };
});

const TENANT = "wss://relay.tenant.example";
const uploaded = (name: string): MediaAttachment => ({ url: `https://media.example/${name}`, sha256: "1".repeat(64), size: 1, type: "application/pdf", filename: name });
const row = (id: string, text: string, align: ChatRow["align"] = "other", extra: Partial<ChatRow> = {}): ChatRow => ({
  id,
  align,
  authorLabel: align === "self" ? "Ann" : "Ostra",
  avatarInitials: "OS",
  text,
  ...extra,
});

interface Deferred {
  resolve: () => void;
  reject: (error: Error) => void;
}

function scriptedSend() {
  const calls: Deferred[] = [];
  const send = vi.fn<AgentSendHandler>(
    () =>
      new Promise((resolve, reject) => {
        calls.push({ resolve: () => resolve(undefined), reject });
      }),
  );
  return { send, calls };
}

function mount(over: Partial<AgentChatPanelProps> = {}) {
  const base: AgentChatPanelProps = { title: "Ostra", rows: [], canSend: true, tenantUrl: TENANT, ownLabel: "Ann", ...over };
  const view = render(<AgentChatPanel {...base} />);
  return { ...view, update: (next: Partial<AgentChatPanelProps>) => view.rerender(<AgentChatPanel {...base} {...next} />) };
}

const input = () => screen.getByTestId("agent-chat-input") as HTMLTextAreaElement;
const type = (text: string) => fireEvent.change(input(), { target: { value: text, selectionStart: text.length, selectionEnd: text.length } });
const pressSend = () => fireEvent.click(screen.getByTestId("agent-chat-send"));
const pendingRows = () => screen.queryAllByTestId(/^chat-row-pending:/);
const flush = () =>
  act(async () => {
    for (let i = 0; i < 6; i += 1) await Promise.resolve();
  });

async function attach(name: string) {
  const fileInput = screen.getByTestId("channel-composer-file") as HTMLInputElement;
  fireEvent.change(fileInput, { target: { files: [new File([new Uint8Array([1])], name, { type: "application/pdf" })] } });
  await flush();
}

beforeEach(() => {
  listRenders.count = 0;
  uploadMedia.mockImplementation(async (file: File) => uploaded(file.name));
});
afterEach(() => uploadMedia.mockReset());

describe("sending", () => {
  test("the pending row shows with the working widget until its row arrives", async () => {
    const { send } = scriptedSend();
    const { update } = mount({ onSend: send });
    type("  hello  ");
    pressSend();
    expect(send).toHaveBeenCalledWith("hello");
    expect(input().value).toBe("");
    expect(screen.getByTestId("chat-row-pending:hello:")).toBeTruthy();
    expect(screen.getByTestId("chat-working")).toBeTruthy();
    update({ rows: [row("m1", "hello", "self")] });
    expect(pendingRows()).toHaveLength(0);
    expect(screen.queryByTestId("chat-working")).toBeNull();
  });

  test("a failure gives back text, reply and files without losing what came meanwhile", async () => {
    const { send, calls } = scriptedSend();
    mount({ onSend: send, rows: [row("q1", "first question"), row("q2", "second question")] });
    await attach("a.pdf");
    fireEvent.click(screen.getByTestId("chat-reply-q1"));
    type("hello");
    pressSend();
    expect(send).toHaveBeenCalledWith("hello", [uploaded("a.pdf")], expect.objectContaining({ id: "q1", rootId: "q1", text: "first question" }));
    expect(screen.queryByTestId("channel-composer-attachments")).toBeNull();

    type("and more");
    fireEvent.click(screen.getByTestId("chat-reply-q2"));
    await attach("b.pdf");
    await act(async () => calls[0]!.reject(new Error("relay refused")));

    expect(pendingRows()).toHaveLength(0);
    expect(input().value).toBe("hello\nand more");
    expect(screen.getByTestId("chat-composer-reply").textContent).toContain("second question");
    const chips = within(screen.getByTestId("channel-composer-attachments")).getAllByRole("listitem");
    expect(chips.map((chip) => chip.textContent)).toEqual(["a.pdf", "b.pdf"]);
    expect(screen.getByTestId("agent-chat-error").textContent).toBe("relay refused");
  });

  test("a failure with nothing typed meanwhile restores the reply target", async () => {
    const { send, calls } = scriptedSend();
    mount({ onSend: send, rows: [row("q1", "question")] });
    fireEvent.click(screen.getByTestId("chat-reply-q1"));
    type("answer");
    pressSend();
    expect(send).toHaveBeenCalledWith("answer", undefined, expect.objectContaining({ id: "q1" }));
    await act(async () => calls[0]!.reject(new Error("")));
    expect(input().value).toBe("answer");
    expect(screen.getByTestId("chat-composer-reply").textContent).toContain("question");
    expect(screen.getByTestId("agent-chat-error").textContent).toBe("Could not send the message.");
  });

  test("the same text sent twice keeps the second pending row until the second copy arrives", () => {
    const { send } = scriptedSend();
    const first = row("m1", "again", "self");
    const { update } = mount({ onSend: send, rows: [first] });
    type("again");
    pressSend();
    expect(screen.getByTestId("chat-row-pending:again:")).toBeTruthy();
    update({ rows: [first, row("r1", "ok")] });
    expect(screen.getByTestId("chat-row-pending:again:")).toBeTruthy();
    update({ rows: [first, row("r1", "ok"), row("m2", "again", "self")] });
    expect(pendingRows()).toHaveLength(0);
  });

  test.each<[string, Partial<AgentChatPanelProps>]>([
    ["sending is not possible", { canSend: false }],
    ["a send is under way", { sending: true }],
  ])("nothing is sent while %s", (_name, over) => {
    const send = vi.fn();
    mount({ onSend: send, ...over });
    type("hello");
    fireEvent.keyDown(input(), { key: "Enter" });
    pressSend();
    expect(send).not.toHaveBeenCalled();
  });

  test("typing draws neither the list nor its rows again", () => {
    mount({ rows: [row("m1", "one"), row("m2", "two", "self")], onReact: vi.fn(), onSend: vi.fn() });
    const before = listRenders.count;
    for (const text of ["h", "he", "hel", "hell", "hello"]) type(text);
    expect(input().value).toBe("hello");
    expect(listRenders.count).toBe(before);
  });
});

describe("showing", () => {
  test("a reaction shows at once and is handed on normalised", () => {
    const onReact = vi.fn();
    mount({ rows: [row("m1", "hi", "other", { reactions: [{ content: "+", count: 1, reacted: true }] })], onReact });
    fireEvent.click(screen.getByTestId("chat-like-m1"));
    fireEvent.click(screen.getByTestId("chat-react-m1-👍"));
    expect(onReact).toHaveBeenCalledWith(expect.objectContaining({ id: "m1" }), "+");
    expect(screen.queryByTestId("chat-reaction-m1-+")).toBeNull();
    fireEvent.click(screen.getByTestId("chat-like-m1"));
    fireEvent.click(screen.getByTestId("chat-react-m1-🔥"));
    expect(screen.getByTestId("chat-reaction-m1-🔥").getAttribute("aria-pressed")).toBe("true");
  });

  test("the shown error: the panel's own, else the given one", async () => {
    const { send, calls } = scriptedSend();
    const { update } = mount({ onSend: send, sendError: "presenter down" });
    expect(screen.getByTestId("agent-chat-error").textContent).toBe("presenter down");
    type("x");
    pressSend();
    await act(async () => calls[0]!.reject(new Error("mine")));
    expect(screen.getByTestId("agent-chat-error").textContent).toBe("mine");
    update({ sendError: null });
    expect(screen.getByTestId("agent-chat-error").textContent).toBe("mine");
  });

  test.each<[string, Partial<AgentChatPanelProps>, string, string]>([
    ["loading", { rowsLoading: true }, "agent-chat-loading", "Connecting to agent…"],
    ["empty and connected", {}, "agent-chat-empty", "Send a task — the agent replies in this thread."],
    ["offline with a hint", { connected: false, offlineHint: "Start the agent." }, "agent-chat-offline", "Start the agent."],
    ["offline", { connected: false }, "agent-chat-offline", "Connect to talk to the agent."],
  ])("list state: %s", (_name, over, testId, text) => {
    mount(over);
    expect(screen.getByTestId(testId).textContent).toBe(text);
  });

  test.each<[Partial<AgentChatPanelProps>, string]>([
    [{}, "Message Ostra"],
    [{ canSend: false, disabledHint: "Read only", offlineHint: "Offline" }, "Read only"],
    [{ canSend: false, offlineHint: "Offline" }, "Offline"],
    [{ canSend: false }, "Message the agent…"],
  ])("composer placeholder %#", (over, placeholder) => {
    mount(over);
    expect(input().placeholder).toBe(placeholder);
  });

  test("header: a title button with a handler, the approval slot between list and composer", () => {
    const onTitleClick = vi.fn();
    mount({ onTitleClick, subtitle: "Community agent", headerActions: <span data-testid="actions" />, approvalSlot: <div data-testid="slot" /> });
    fireEvent.click(screen.getByTestId("agent-chat-title"));
    expect(onTitleClick).toHaveBeenCalled();
    expect(screen.getByTestId("actions")).toBeTruthy();
    const order = [...screen.getByTestId("agent-chat").querySelectorAll("[data-testid]")].map((el) => el.getAttribute("data-testid"));
    expect(order.indexOf("chat-message-list")).toBeLessThan(order.indexOf("slot"));
    expect(order.indexOf("slot")).toBeLessThan(order.indexOf("agent-chat-footer"));
  });

  test("a replacement header takes the place of title and actions", () => {
    mount({ header: <div data-testid="own-header" />, headerActions: <span data-testid="actions" /> });
    expect(screen.getByTestId("own-header")).toBeTruthy();
    expect(screen.queryByTestId("agent-chat-title")).toBeNull();
    expect(screen.queryByTestId("actions")).toBeNull();
  });
});
