import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import type { ConversationEntry } from "../../chat/conversationEntry";
import type { RelayMessage, RelayReaction } from "../../chat/events";
import { addMessageEdit } from "../../chat/messageEdits";
import { appendAgentToken, clearAgentStream } from "../../chat/agentStream";
import { ChannelHeader } from "./ChannelHeader";
import { ChannelScreen, type ChannelScreenProps } from "./ChannelScreen";
import { InboxFeed } from "./InboxFeed";

const ME = "a".repeat(64);
const BOB = "b".repeat(64);
const channel = () => `ch-${Math.random().toString(36).slice(2)}`;
const stream: ConversationEntry = { id: "general", name: "general", label: "general", kind: "stream", about: "Company-wide" };
const msg = (id: string, channelId: string, over: Partial<RelayMessage> = {}): RelayMessage => ({ id, channelId, pubkey: BOB, content: `text ${id}`, createdAt: 1_700_000_000, tags: [], ...over });
const label = (key: string) => (key === ME ? "Me" : "Bob");

function screenProps(channelId: string, over: Partial<ChannelScreenProps> = {}): ChannelScreenProps {
  return { entry: stream, messages: [], connected: true, selfAuthorId: ME, authorLabel: label, relayChannelId: channelId, sessionKey: "s1", ...over };
}

describe("ChannelScreen", () => {
  test("replies live in their thread; Back returns to the channel", () => {
    const id = channel();
    const messages = [msg("root", id), msg("r1", id, { tags: [["e", "root", "", "root"]] }), msg("r2", id, { tags: [["e", "root", "", "root"]] })];
    render(<ChannelScreen {...screenProps(id, { messages, onReact: () => {} })} />);
    expect(screen.queryByTestId("chat-row-r1")).toBeNull();
    fireEvent.click(screen.getByTestId("chat-thread-root"));
    expect(screen.getByTestId("thread-view").textContent).toContain("Thread");
    expect(["root", "r1", "r2"].every((m) => screen.queryByTestId(`chat-row-${m}`))).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(screen.queryByTestId("thread-view")).toBeNull();
    expect(screen.queryByTestId("chat-row-r1")).toBeNull();
  });

  test("a reply whose root is not loaded stays in the main list, its quote read as of an unknown message", () => {
    const id = channel();
    const orphan = msg("orphan", id, { content: "still visible", tags: [["e", "made-up-root", "", "root"], ["e", "made-up-root", "", "reply"]] });
    render(<ChannelScreen {...screenProps(id, { messages: [msg("m1", id), orphan] })} />);
    expect(screen.getByTestId("chat-bubble-orphan").textContent).toContain("still visible");
    expect(screen.getByTestId("chat-reply-quote-orphan").textContent).toBe("message");
  });

  test("a reply written in an open thread shows its pending row there", async () => {
    const id = channel();
    const onSend = vi.fn(() => new Promise<void>(() => {}));
    const messages = [msg("root", id), msg("r1", id, { tags: [["e", "root", "", "root"]] })];
    render(<ChannelScreen {...screenProps(id, { messages, onReact: () => {}, canSend: true, onSend })} />);
    fireEvent.click(screen.getByTestId("chat-thread-root"));
    fireEvent.click(screen.getByTestId("chat-reply-r1"));
    fireEvent.change(screen.getByTestId("channel-composer-input"), { target: { value: "in the thread" } });
    await act(async () => void fireEvent.click(screen.getByTestId("channel-composer-send")));
    expect(onSend).toHaveBeenCalledWith("in the thread", undefined, expect.objectContaining({ id: "r1", rootId: "root" }));
    expect(screen.getByTestId("thread-view")).toBeTruthy();
    expect(screen.getByTestId("chat-row-pending:in the thread:").getAttribute("data-chat-align")).toBe("self");
  });

  test("a reaction toggles at once and the toggle is dropped when the relay's reactions change", () => {
    const id = channel();
    const onReact = vi.fn();
    const liked: RelayReaction = { id: "x1", channelId: id, pubkey: BOB, content: "+", createdAt: 1, targetEventId: "m1" };
    const props = screenProps(id, { messages: [msg("m1", id)], reactions: [liked], onReact });
    const { rerender } = render(<ChannelScreen {...props} />);
    const button = () => screen.getByTestId("chat-reaction-m1-+");
    fireEvent.click(button());
    expect(onReact).toHaveBeenCalledWith(expect.objectContaining({ id: "m1" }), "+");
    expect([button().getAttribute("aria-pressed"), button().textContent]).toEqual(["true", "👍2"]);
    // The relay confirms with the member's own reaction: its count, not the toggle's, now shows.
    rerender(<ChannelScreen {...props} reactions={[liked, { ...liked, id: "x2", pubkey: ME }, { ...liked, id: "x3", pubkey: "c".repeat(64) }]} />);
    expect([button().getAttribute("aria-pressed"), button().textContent]).toEqual(["true", "👍3"]);
    // A second click on a reacted emoji toggles it off.
    fireEvent.click(button());
    expect(button().textContent).toBe("👍2");
  });

  test("a refused reaction is taken back and its failure shows where a send's does", async () => {
    const id = channel();
    const liked: RelayReaction = { id: "x1", channelId: id, pubkey: BOB, content: "+", createdAt: 1, targetEventId: "m1" };
    let refuse!: (error: Error) => void;
    const onReact = vi.fn(() => new Promise<void>((_resolve, reject) => (refuse = reject)));
    render(<ChannelScreen {...screenProps(id, { messages: [msg("m1", id)], reactions: [liked], onReact, canSend: true })} />);
    const button = () => screen.getByTestId("chat-reaction-m1-+");
    fireEvent.click(button());
    expect([button().getAttribute("aria-pressed"), button().textContent]).toEqual(["true", "👍2"]);
    await act(async () => refuse(new Error("blocked: no reactions here")));
    expect([button().getAttribute("aria-pressed"), button().textContent]).toEqual(["false", "👍1"]);
    expect(screen.getByTestId("channel-composer-error").textContent).toBe("blocked: no reactions here");
  });

  test("edits of the author apply, others' do not; the stream shows only in its channel", () => {
    const id = channel();
    addMessageEdit({ id: "e1", pubkey: BOB, channelId: id, targetId: "m1", content: "edited by Bob", createdAt: 2 });
    addMessageEdit({ id: "e2", pubkey: ME, channelId: id, targetId: "m2", content: "edited by me", createdAt: 2 });
    const props = screenProps(id, { messages: [msg("m1", id), msg("m2", id)] });
    const { rerender } = render(<ChannelScreen {...props} />);
    expect(screen.getByTestId("chat-bubble-m1").textContent).toBe("edited by Bob");
    expect(screen.getByTestId("chat-bubble-m2").textContent).toBe("text m2");
    act(() => appendAgentToken({ agentPubkey: BOB, channelId: "elsewhere", authorLabel: "Bot", token: "Hi", sessionKey: "s1" }));
    expect(screen.queryByTestId(/^chat-row-stream:/)).toBeNull();
    act(() => appendAgentToken({ agentPubkey: BOB, channelId: id, authorLabel: "Bot", token: "Hel", sessionKey: "s1" }));
    act(() => appendAgentToken({ agentPubkey: BOB, channelId: id, authorLabel: "Bot", token: "lo", sessionKey: "s1" }));
    expect(screen.getByTestId(`chat-bubble-stream:${BOB}:${id}`).textContent).toBe("Hello");
    rerender(<ChannelScreen {...props} messages={[...props.messages, msg("final", id, { content: "Hello" })]} />);
    expect(screen.queryByTestId(`chat-row-stream:${BOB}:${id}`)).toBeNull();
    act(() => clearAgentStream());
  });

  test("the skeleton shows on a channel's first load only; empty texts by connection", () => {
    const id = channel();
    const { rerender } = render(<ChannelScreen {...screenProps(id, { loading: true })} />);
    expect(screen.getByTestId("channel-messages-skeleton")).toBeTruthy();
    rerender(<ChannelScreen {...screenProps(id, { messages: [msg("m1", id)] })} />);
    rerender(<ChannelScreen {...screenProps(id, { loading: true })} />);
    expect(screen.queryByTestId("channel-messages-skeleton")).toBeNull();
    rerender(<ChannelScreen {...screenProps(id, { connected: false, connectionState: "error" })} />);
    expect(screen.getByTestId("channel-empty").textContent).toBe("Community chat could not be reached — retry from Settings.");
    rerender(<ChannelScreen {...screenProps(id, { connected: false })} />);
    expect(screen.getByTestId("channel-empty").textContent).toBe("Connecting to community chat…");
    rerender(<ChannelScreen {...screenProps(id, { entry: null })} />);
    expect(screen.getByTestId("channel-empty").textContent).toBe("Pick a channel or person in the sidebar.");
  });

  test("sending: the reply goes with the message, the pending row shows until the echo, a refusal gives the draft back", async () => {
    const id = channel();
    const onSend = vi.fn((_text: string) => Promise.resolve());
    const props = screenProps(id, { messages: [msg("m1", id)], onReact: () => {}, canSend: true, onSend });
    const { rerender } = render(<ChannelScreen {...props} />);
    const input = () => screen.getByTestId("channel-composer-input") as HTMLTextAreaElement;
    fireEvent.click(screen.getByRole("button", { name: "Reply" }));
    expect(screen.getByTestId("chat-composer-reply").textContent).toContain("Replying to Bob");
    // What is typed next is the reply (the focus left the Reply button).
    expect(document.activeElement).toBe(input());
    fireEvent.change(input(), { target: { value: "on it" } });
    await act(async () => void fireEvent.click(screen.getByTestId("channel-composer-send")));
    expect(onSend).toHaveBeenCalledWith("on it", undefined, expect.objectContaining({ id: "m1", rootId: "m1", pubkey: BOB }));
    // The thread of the message answered opens, with the reply's pending row where its echo will be.
    const pendingId = "chat-row-pending:on it:";
    expect(screen.getByTestId("thread-view")).toBeTruthy();
    expect(screen.getByTestId(pendingId).getAttribute("data-chat-align")).toBe("self");
    expect(screen.queryByTestId("chat-actions-pending:on it:")).toBeNull();
    const echo = msg("echo", id, { pubkey: ME, content: "on it", tags: [["e", "m1", "", "root"], ["e", "m1", "", "reply"]] });
    rerender(<ChannelScreen {...props} messages={[...props.messages, echo]} />);
    expect(screen.queryByTestId(pendingId)).toBeNull();
    expect(screen.getByTestId("chat-row-echo")).toBeTruthy();

    onSend.mockImplementationOnce(() => Promise.reject(new Error("blocked: slow down")));
    fireEvent.change(input(), { target: { value: "again" } });
    await act(async () => void fireEvent.click(screen.getByTestId("channel-composer-send")));
    expect(screen.getByTestId("channel-composer-error").textContent).toBe("blocked: slow down");
    expect(input().value).toBe("again");
    expect(screen.queryByTestId("chat-row-pending:again:")).toBeNull();
    // Given back to the open thread it was meant for, not as a reply to one message.
    expect(screen.queryByTestId("chat-composer-reply")).toBeNull();
  });

  test("while a thread is open, a message goes into it; back in the channel, to the channel", async () => {
    const id = channel();
    const onSend = vi.fn((_text: string) => Promise.resolve());
    const messages = [msg("root", id), msg("r1", id, { tags: [["e", "root", "", "root"]] })];
    const props = screenProps(id, { messages, onReact: () => {}, canSend: true, onSend });
    const { rerender } = render(<ChannelScreen {...props} />);
    const input = () => screen.getByTestId("channel-composer-input") as HTMLTextAreaElement;
    expect(input().placeholder).toBe("Message general");
    fireEvent.click(screen.getByTestId("chat-thread-root"));
    expect(input().placeholder).toBe("Reply in thread…");
    fireEvent.change(input(), { target: { value: "in the thread" } });
    await act(async () => void fireEvent.click(screen.getByTestId("channel-composer-send")));
    expect(onSend).toHaveBeenLastCalledWith("in the thread", undefined, { id: "root", rootId: "root", authorLabel: "", text: "", threadOnly: true, pubkey: BOB });
    // Its pending row shows in the thread, without a quote of the root.
    expect(screen.getByTestId("chat-row-pending:in the thread:")).toBeTruthy();
    expect(screen.queryByTestId("chat-reply-quote-pending:in the thread:")).toBeNull();
    const echo = msg("echo", id, { pubkey: ME, content: "in the thread", tags: [["e", "root", "", "root"]] });
    rerender(<ChannelScreen {...props} messages={[...messages, echo]} />);
    expect(screen.getByTestId("chat-row-echo")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(input().placeholder).toBe("Message general");
    fireEvent.change(input(), { target: { value: "to everyone" } });
    await act(async () => void fireEvent.click(screen.getByTestId("channel-composer-send")));
    expect(onSend).toHaveBeenLastCalledWith("to everyone");
  });
});

describe("ChannelHeader", () => {
  test("title, subtitle, copy with its check mark, members and popovers", async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const onAddMembers = vi.fn();
    render(<ChannelHeader entry={stream} communityUsers={[{ name: "Ana Lopes", role: "Admin" }, { name: "Bo" }, { name: "  " }, { name: "Cy" }]} onAddMembers={onAddMembers} />);
    expect(screen.getByRole("heading").textContent).toBe("#general");
    expect(screen.getByText("Company-wide")).toBeTruthy();
    expect(["AL", "BO", "·"].map((i) => screen.queryByTestId(`chat-header-chip-${i}`) !== null)).toEqual([true, true, true]);
    expect(screen.getByTestId("chat-header-members").textContent).toContain("4");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Copy channel name" })));
    expect(writeText).toHaveBeenCalledWith("general");
    fireEvent.click(screen.getByTestId("chat-header-members"));
    expect(screen.getByTestId("chat-header-members-popover").textContent).toContain("Admin");
    fireEvent.click(screen.getByRole("button", { name: "Channel actions" }));
    expect(screen.queryByTestId("chat-header-members-popover")).toBeNull();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByTestId("chat-header-menu-popover")).toBeNull();
    fireEvent.click(screen.getByTestId("chat-header-add-members"));
    expect(onAddMembers).toHaveBeenCalledTimes(1);
  });

  test("a DM lists itself and offers no adding; a bot's name opens its profile", () => {
    const onOpenBotProfile = vi.fn();
    const { rerender } = render(<ChannelHeader entry={{ id: "d", name: "dm", label: "Ana", kind: "person", channelType: "dm", subtitle: "Designer" }} onAddMembers={() => {}} />);
    expect(screen.queryByTestId("chat-header-add-members")).toBeNull();
    fireEvent.click(screen.getByTestId("chat-header-members"));
    expect(screen.getByTestId("chat-header-members-popover").textContent).toBe("AnaDesigner");
    rerender(<ChannelHeader entry={{ id: "b", name: "scout", label: "Scout", kind: "bot" }} onOpenBotProfile={onOpenBotProfile} />);
    fireEvent.click(screen.getByTestId("chat-header-bot-name"));
    expect(onOpenBotProfile).toHaveBeenCalled();
  });
});

test("InboxFeed lists items with relative times and selects", () => {
  const onSelect = vi.fn();
  const { rerender } = render(<InboxFeed items={[]} onSelect={onSelect} loading />);
  expect(screen.getByTestId("inbox-feed-loading").textContent).toBe("Loading inbox…");
  rerender(<InboxFeed items={[]} onSelect={onSelect} />);
  expect(screen.getByTestId("inbox-feed-empty").textContent).toBe("No recent messages yet.");
  rerender(<InboxFeed now={10_000} items={[{ channelId: "c1", channelLabel: "#general", author: "Bob", content: "hi", createdAt: 10_000 - 7_200 }]} onSelect={onSelect} />);
  expect(screen.getByTestId("inbox-row-c1").textContent).toBe("#general2h agoBob: hi");
  fireEvent.click(screen.getByTestId("inbox-row-c1"));
  expect(onSelect).toHaveBeenCalledWith("c1");
});
