import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { AgentConversation, BuiltinAgentConversation, type AgentConversationBot } from "./AgentConversation";
import { AgentHeaderActions } from "./AgentHeaderActions";

const OWN = "a".repeat(64);
const bot: AgentConversationBot = {
  id: "scout",
  name: "Scout — finds leads",
  activity: "idle",
  messages: [
    { id: "t1", role: "user", kind: "text", text: "find leads", at: 1_700_000_000 },
    { id: "t2", role: "bot", kind: "text", text: "on it", at: 1_700_000_001 },
  ],
};

describe("AgentConversation", () => {

  test("names the bot, shows its turns with reactions, and sends while connected", () => {
    const onSend = vi.fn();
    render(
      <AgentConversation
        bot={bot}
        connected
        ownLabel="Ann"
        ownAuthorId={OWN}
        reactionEvents={[{ id: "r1", pubkey: OWN, content: "🔥", targetEventId: "t2" }]}
        onSend={onSend}
      />,
    );
    expect(screen.getByTestId("presenter-chat-title").textContent).toBe("Scout");
    expect(screen.getByText("Community agent")).toBeTruthy();
    expect(screen.getByTestId("chat-row-t1").getAttribute("data-chat-align")).toBe("self");
    expect(screen.getByTestId("chat-reaction-t2-🔥").getAttribute("aria-pressed")).toBe("true");
    expect((screen.getByTestId("presenter-chat-input") as HTMLTextAreaElement).placeholder).toBe("Message Scout");
    expect(screen.queryByTestId("presenter-chat-working")).toBeNull();
  });

  test.each<[string, Partial<AgentConversationBot>, boolean]>([
    ["busy", { busy: true }, true],
    ["working", { activity: "working" }, true],
    ["waiting on the member", { activity: "waiting-on-you" }, false],
  ])("a bot that is %s shows the working widget: %s", (_name, over, working) => {
    render(<AgentConversation bot={{ ...bot, ...over, liveSteps: [{ id: "s1", name: "web_search", ok: false }] }} connected />);
    expect(Boolean(screen.queryByTestId("presenter-chat-working"))).toBe(working);
    if (working) expect(screen.getByTestId("presenter-chat-working").querySelector("[data-status]")?.getAttribute("data-status")).toBe("fail");
  });

  test("without a connection nothing can be sent and the offline hint shows", () => {
    render(<AgentConversation bot={{ ...bot, messages: [] }} connected={false} />);
    expect(screen.getByTestId("presenter-chat-offline").textContent).toBe("Start presenter-api on :8798 to talk to Ostra.");
    expect((screen.getByTestId("presenter-chat-input") as HTMLTextAreaElement).disabled).toBe(true);
  });

  test("the built-in agent has its own record and hint", () => {
    const { rerender } = render(<BuiltinAgentConversation displayName="Ostra" connected={false} />);
    expect(screen.getByTestId("presenter-chat-title").textContent).toBe("Ostra");
    expect(screen.getByTestId("presenter-chat-offline").textContent).toBe("Connect to the community relay to talk to Ostra.");
    rerender(<BuiltinAgentConversation displayName="Ostra" connected working />);
    expect(screen.getByTestId("presenter-chat-working")).toBeTruthy();
  });
});

describe("AgentHeaderActions", () => {
  test.each([
    [false, false, "Start call", "Call", "Show computer"],
    [true, true, "End call", "End call", "Hide computer"],
  ])("call %s, computer %s", (callOpen, computerOpen, callLabel, callTitle, computerLabel) => {
    const onToggleCall = vi.fn();
    const onToggleComputer = vi.fn();
    render(<AgentHeaderActions callOpen={callOpen} onToggleCall={onToggleCall} computerOpen={computerOpen} onToggleComputer={onToggleComputer} />);
    const call = screen.getByTestId("desk-call-toggle");
    const computer = screen.getByTestId("desk-computer-toggle");
    expect([call.getAttribute("aria-label"), call.getAttribute("title"), call.getAttribute("aria-pressed")]).toEqual([callLabel, callTitle, String(callOpen)]);
    expect([computer.getAttribute("aria-label"), computer.getAttribute("title"), computer.getAttribute("aria-pressed")]).toEqual([computerLabel, "Computer", String(computerOpen)]);
    fireEvent.click(call);
    fireEvent.click(computer);
    expect([onToggleCall.mock.calls.length, onToggleComputer.mock.calls.length]).toEqual([1, 1]);
  });
});
