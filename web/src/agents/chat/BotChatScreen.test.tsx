import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import type { HarnessMessage } from "../harnessClient";
import { BotChatScreen, type BotChatScreenProps } from "./BotChatScreen";
import { alwaysFalse, isBotSelected, isBotSession, preferOverride } from "../../directory/shellPredicates";

const TRANSCRIPT: HarnessMessage[] = [
  { id: "u1", kind: "text", role: "user", text: "Open the report" },
  { id: "a1", kind: "activity", text: "", tool: { name: "browser_open", ok: true } },
  { id: "t1", kind: "text", role: "assistant", text: "It is open." },
  { id: "a2", kind: "activity", text: "clicking", tool: { name: "browser_click" } },
];

function mount(over: Partial<BotChatScreenProps> = {}) {
  const props: BotChatScreenProps = { activeBot: { messages: TRANSCRIPT }, botsLoading: false, sending: false, computerWorking: false, selfLabel: "Ann", onSend: vi.fn(), ...over };
  return render(<BotChatScreen {...props} />);
}

describe("BotChatScreen", () => {
  test("the harness transcript as rows, the current turn's steps under the working label", () => {
    mount({ activeBot: { messages: TRANSCRIPT, busy: true } });
    const screenEl = screen.getByTestId("zezi-voz-screen");
    expect(within(screenEl).getByTestId("zezi-voz-screen-title").textContent).toBe("Ostra");
    expect(screenEl.textContent).toContain("Agent session · computer harness");
    expect(screen.getByTestId("chat-row-u1").dataset.chatAlign).toBe("self");
    expect(screen.getByTestId("chat-bubble-t1").textContent).toBe("It is open.");
    const working = screen.getByTestId("zezi-voz-working");
    expect(working.textContent).toContain("Browser Click");
    expect(working.textContent).not.toContain("Browser Open");
    expect((screen.getByTestId("zezi-voz-composer-input") as HTMLTextAreaElement).placeholder).not.toBe("");
  });

  test.each<[string, Partial<BotChatScreenProps>, boolean]>([
    ["idle", {}, false],
    ["sending", { sending: true }, true],
    ["the computer at work", { computerWorking: true }, true],
  ])("working while %s", (_name, over, working) => {
    mount({ activeBot: { messages: TRANSCRIPT.slice(0, 3) }, ...over });
    expect(screen.queryByTestId("zezi-voz-working") !== null).toBe(working);
  });

  test("loading while the bots load and no rows exist; the empty hint otherwise", () => {
    const view = mount({ activeBot: null, botsLoading: true });
    expect(screen.getByTestId("zezi-voz-loading")).toBeTruthy();
    view.unmount();
    mount({ activeBot: { messages: [] } });
    expect(screen.getByTestId("zezi-voz-screen-empty").textContent).toBe("Send a task — the agent runs on the isolated computer in the panel.");
  });

  test("a typed task goes to the send handler; the title opens the profile", async () => {
    const onSend = vi.fn(async () => {});
    const onTitleClick = vi.fn();
    mount({ onSend, onTitleClick });
    fireEvent.change(screen.getByTestId("zezi-voz-composer-input"), { target: { value: "  Book a room " } });
    await act(async () => fireEvent.click(screen.getByTestId("zezi-voz-composer-send")));
    expect(onSend).toHaveBeenCalledWith("Book a room");
    fireEvent.click(screen.getByTestId("zezi-voz-screen-title"));
    expect(onTitleClick).toHaveBeenCalledOnce();
  });
});

describe("shell predicates", () => {
  test.each([
    [{ channelKind: "bot" }, true],
    [{ isGrokBotSession: true, channelKind: "stream" }, true],
    [{ isPresenterBotSession: true }, true],
    [{ isGrokBotSession: false, isPresenterBotSession: false, channelKind: "stream" }, false],
    [{}, false],
  ])("isBotSession(%j) is %s", (flags, expected) => {
    expect(isBotSession(flags)).toBe(expected);
  });

  test("preferOverride, isBotSelected, alwaysFalse", () => {
    expect([preferOverride(true, false), preferOverride(false, true), preferOverride(false, false)]).toEqual([true, true, false]);
    expect(preferOverride("value", "")).toBe("value");
    expect([isBotSelected({ botSelected: true }), isBotSelected({})]).toEqual([true, false]);
    expect(alwaysFalse()).toBe(false);
  });
});
