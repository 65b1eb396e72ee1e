import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { LocalAgentPage, type LocalAgentPageProps } from "./LocalAgentPage";

function mount(over: Partial<LocalAgentPageProps["harness"]> = {}) {
  const harness: LocalAgentPageProps["harness"] = {
    activeBot: { id: "ostra", messages: [{ id: "t1", kind: "text", role: "assistant", text: "Ready." }] },
    botsLoading: false,
    sending: false,
    sendError: null,
    computerState: "idle",
    sendTurn: vi.fn(async () => {}),
    ...over,
  };
  const onOpenProfile = vi.fn();
  render(<LocalAgentPage harness={harness} role="support" headerActions={null} tenantUrl="ws://127.0.0.1:3000" ownLabel="Ann" onOpenProfile={onOpenProfile} />);
  return { harness, onOpenProfile };
}

describe("LocalAgentPage", () => {
  test("a typed task becomes a harness turn with the member's role", async () => {
    const { harness } = mount();
    expect(screen.getByTestId("chat-bubble-t1").textContent).toBe("Ready.");
    fireEvent.change(screen.getByTestId("zezi-voz-composer-input"), { target: { value: "Check the build" } });
    await act(async () => fireEvent.click(screen.getByTestId("zezi-voz-composer-send")));
    expect(harness.sendTurn).toHaveBeenCalledWith("Check the build", "support");
  });

  test("a working desk shows the agent at work; the harness's error shows under the composer", () => {
    mount({ computerState: "working", sendError: "Harness bots still loading — try again in a moment" });
    expect(screen.getByTestId("zezi-voz-working")).toBeTruthy();
    expect(screen.getByTestId("zezi-voz-screen-error").textContent).toBe("Harness bots still loading — try again in a moment");
  });
});
