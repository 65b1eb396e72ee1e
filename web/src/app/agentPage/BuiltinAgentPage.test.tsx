import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { saveBotProfile } from "../../chat/botProfiles";
import type { RelayMessage } from "../../chat/events";
import { appendAgentToken, clearAgentStream } from "../../chat/agentStream";
import { BuiltinAgentPage, type BuiltinAgentPageProps } from "./BuiltinAgentPage";
import { builtinAgentDisplayName, useBuiltinAgentChannel, type AgentChannelRelay } from "./builtinAgent";

const agentDm = vi.hoisted(() => ({ ensureAgentDmChannel: vi.fn() }));
vi.mock("../../chat/agentDm", async (original) => ({ ...(await original<typeof import("../../chat/agentDm")>()), ...agentDm }));

const OWN = "a".repeat(64);
const AGENT = "b".repeat(64);
const SESSION = `${OWN}::chat.acme.example`;
const message = (id: string, pubkey: string, content: string): RelayMessage => ({ id, channelId: "dm-1", pubkey, content, createdAt: 1_700_000_000, tags: [] });

function mount(over: Partial<BuiltinAgentPageProps> = {}) {
  const conversations = {
    getChannelMessages: vi.fn((id: string | null | undefined) => (id === "zezi-voz" ? [message("m1", AGENT, "hello from the agent")] : [message("m2", OWN, "route channel text")])),
    getChannelReactions: vi.fn(() => []),
    sendChannelMessage: vi.fn(async () => undefined),
    toggleChannelReaction: vi.fn(async () => undefined),
    resolveAuthorLabel: vi.fn((key: string) => (key === AGENT ? "Ostra" : "Ann")),
    resolveRelayChannelId: vi.fn((id: string | null | undefined) => (id === "zezi-voz" ? "dm-1" : (id ?? undefined))),
  };
  const props: BuiltinAgentPageProps = {
    conversations,
    relay: { connectionState: "connected", messagesLoading: false, publicKey: OWN },
    routeChannel: null,
    tenantUrl: "wss://chat.acme.example",
    sessionKey: SESSION,
    displayName: "Ostra",
    agentWorking: { botWorking: false, startWorking: vi.fn(), onSendError: vi.fn() },
    harnessBusy: false,
    headerActions: <span data-testid="header-actions" />,
    ownLabel: "Ann",
    onOpenProfile: vi.fn(),
    onWritten: vi.fn(),
    ...over,
  };
  render(<BuiltinAgentPage {...props} />);
  return { props, conversations };
}

const typeAndSend = (text: string) => {
  fireEvent.change(screen.getByTestId("presenter-chat-input"), { target: { value: text } });
  fireEvent.click(screen.getByTestId("presenter-chat-send"));
};
const flush = () =>
  act(async () => {
    for (let i = 0; i < 6; i += 1) await Promise.resolve();
  });

describe("BuiltinAgentPage", () => {
  test("on the bot page: the turns of zezi-voz; a send marks the agent working, makes agents, replies with tags", async () => {
    const agentCreation = { createAgentsFromRequest: vi.fn(async () => true), createBot: vi.fn() };
    const { props, conversations } = mount({ agentCreation });
    expect(screen.getByTestId("chat-row-m1").textContent).toContain("hello from the agent");
    expect(screen.getByTestId("header-actions")).toBeTruthy();
    fireEvent.click(screen.getByTestId("chat-reply-m1"));
    typeAndSend("Create an agent named Scout");
    await flush();
    expect(props.agentWorking.startWorking).toHaveBeenCalled();
    expect(agentCreation.createAgentsFromRequest).toHaveBeenCalledWith("Create an agent named Scout");
    expect(conversations.sendChannelMessage).toHaveBeenCalledWith("zezi-voz", "Create an agent named Scout", [], [
      ["e", "m1", "", "root"],
      ["e", "m1", "", "reply"],
      ["p", AGENT],
    ]);
    expect(props.onWritten).toHaveBeenCalled();
  });

  test("in the agent's session: the route channel's turns; a failed send tells the working state and shows the error", async () => {
    const { props, conversations } = mount({ routeChannel: "dm-1" });
    expect(conversations.getChannelMessages).toHaveBeenCalledWith("dm-1");
    expect(screen.getByTestId("chat-row-m2").getAttribute("data-chat-align")).toBe("self");
    conversations.sendChannelMessage.mockRejectedValueOnce(new Error("Relay disconnected — reconnect to send messages"));
    typeAndSend("hi");
    await flush();
    expect(props.agentWorking.onSendError).toHaveBeenCalled();
    expect(props.onWritten).not.toHaveBeenCalled();
    expect(screen.getByTestId("presenter-chat-error").textContent).toBe("Relay disconnected — reconnect to send messages");
  });

  test("reactions toggle on zezi-voz; the title opens the profile; working while the harness is busy", () => {
    const { props, conversations } = mount({ harnessBusy: true });
    fireEvent.click(screen.getByTestId("chat-like-m1"));
    fireEvent.click(screen.getByTestId("chat-react-m1-🔥"));
    expect(conversations.toggleChannelReaction).toHaveBeenCalledWith("zezi-voz", { id: "m1", pubkey: AGENT }, "🔥");
    fireEvent.click(screen.getByTestId("presenter-chat-title"));
    expect(props.onOpenProfile).toHaveBeenCalled();
    expect(screen.getByTestId("presenter-chat-working")).toBeTruthy();
  });
});

describe("the agent's streamed answer", () => {
  afterEach(() => clearAgentStream());
  const token = (text: string, channelId = "dm-1", sessionKey: string | null = SESSION) =>
    act(() => appendAgentToken({ agentPubkey: AGENT, channelId, authorLabel: "Ostra", token: text, sessionKey }));
  const streamRow = () => screen.queryByTestId("chat-row-stream:" + AGENT + ":dm-1");

  test("shows token by token in the agent's relay channel, after the turns, until the final message is in", () => {
    mount();
    token("Two deals");
    token(" moved");
    expect(streamRow()?.textContent).toContain("Two deals moved");
    const rows = screen.getAllByTestId(/^chat-row-/).map((row) => row.dataset.testid);
    expect(rows).toEqual(["chat-row-m1", "chat-row-stream:" + AGENT + ":dm-1"]);
    act(() => clearAgentStream());
    expect(streamRow()).toBeNull();
  });

  test.each<[string, string, string | null]>([
    ["another channel", "dm-2", SESSION],
    ["another community", "dm-1", `${OWN}::other.example`],
  ])("a stream into %s is not shown", (_name, channelId, sessionKey) => {
    mount();
    token("elsewhere", channelId, sessionKey);
    expect(screen.queryByTestId(/^chat-row-stream:/)).toBeNull();
  });
});

describe("the built-in agent's name and channel", () => {
  test.each<[string, () => void, { id: string; slug: string; displayName: string }[] | undefined, string]>([
    ["the agent's name by default", () => {}, undefined, "Ostra"],
    ["the directory's name for ostra", () => {}, [{ id: "x1", slug: "ostra", displayName: "Oyster" }], "Oyster"],
    ["the member's own name first", () => saveBotProfile("zezi-voz", { name: "My Agent" }), [{ id: "ostra", slug: "ostra", displayName: "Oyster" }], "My Agent"],
    ["never an alias", () => saveBotProfile("zezi-voz", { name: "platform-bot" }), undefined, "Ostra"],
  ])("%s", (_name, arrange, bots, expected) => {
    arrange();
    expect(builtinAgentDisplayName(bots)).toBe(expected);
  });

  afterEach(() => agentDm.ensureAgentDmChannel.mockReset());

  const relay = (active: string | null): AgentChannelRelay => ({
    connectionState: "connected",
    publicKey: OWN,
    channels: [],
    channelMembers: new Map(),
    joinChannelMember: vi.fn(),
    activeChannelId: active,
    setActiveChannelId: vi.fn(),
  });

  test("the bot page makes the agent's channel active; a late result or a failure is dropped", async () => {
    let finish: (id: string) => void = () => {};
    agentDm.ensureAgentDmChannel.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    const first = relay("general");
    const { rerender, unmount } = renderHook(({ enabled }) => useBuiltinAgentChannel(enabled, first, "wss://x"), { initialProps: { enabled: true } });
    rerender({ enabled: false });
    await act(async () => finish("dm-1"));
    expect(first.setActiveChannelId).not.toHaveBeenCalled();

    agentDm.ensureAgentDmChannel.mockResolvedValueOnce("dm-1");
    rerender({ enabled: true });
    await flush();
    expect(first.setActiveChannelId).toHaveBeenCalledWith("dm-1");
    unmount();

    const already = relay("dm-1");
    agentDm.ensureAgentDmChannel.mockResolvedValueOnce("dm-1");
    renderHook(() => useBuiltinAgentChannel(true, already, "wss://x"));
    await flush();
    expect(already.setActiveChannelId).not.toHaveBeenCalled();

    const failing = relay(null);
    agentDm.ensureAgentDmChannel.mockRejectedValueOnce(new Error("relay refused"));
    renderHook(() => useBuiltinAgentChannel(true, failing, "wss://x"));
    await flush();
    expect(failing.setActiveChannelId).not.toHaveBeenCalled();
  });
});
