import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ListenHandlers, SpeechEngine } from "./speechEngine";
import type { SpokenReply } from "./speakable";
import { SEND_NEEDS_CONNECTION, VoiceCallPanel, type VoiceCallPanelProps } from "./VoiceCallPanel";

/** An engine the test drives: the microphone's state, what was said, and the end of each speech. */
function fakeEngine(supported = true) {
  const said: { text: string; finish: () => void }[] = [];
  let handlers: ListenHandlers | null = null;
  const engine: SpeechEngine & { starts: number } = {
    starts: 0,
    supported: () => supported,
    startListening: (h) => {
      engine.starts += 1;
      handlers = h;
    },
    stopListening: () => {
      handlers = null;
    },
    speak: (text) => new Promise<void>((resolve) => said.push({ text, finish: resolve })),
    cancelSpeech: vi.fn(),
  };
  return {
    engine,
    said,
    get micOn() {
      return handlers !== null;
    },
    hear: (text: string) => act(() => handlers?.onFinal(text)),
    endByItself: () => act(() => handlers?.onEnd()),
    finishSpeech: async () => {
      await act(async () => said.at(-1)?.finish());
    },
  };
}

function mount(engine: SpeechEngine, props: Partial<VoiceCallPanelProps> = {}) {
  const base: VoiceCallPanelProps = { open: true, botName: "Ostra", working: false, lastReply: null, canSend: true, send: vi.fn(async () => undefined), end: vi.fn(), engine, ...props };
  const view = render(<VoiceCallPanel {...base} />);
  return { ...view, props: base, update: (next: Partial<VoiceCallPanelProps>) => view.rerender(<VoiceCallPanel {...base} {...next} />) };
}

const phase = () => screen.getByTestId("desk-call-overlay").dataset.phase;

describe("the voice call panel", () => {
  it("greets, then opens the microphone exactly while listening and not muted, and again when recognition ends by itself", async () => {
    const f = fakeEngine();
    const heard: SpokenReply = { id: "old", text: "Earlier answer" };
    mount(f.engine, { lastReply: heard });
    expect(f.said.map((s) => s.text)).toEqual(["Hi, this is Ostra."]);
    expect([phase(), f.micOn]).toEqual(["speaking", false]);

    await f.finishSpeech();
    expect([phase(), f.micOn, f.engine.starts]).toEqual(["listening", true, 1]);
    expect(screen.getByTestId("desk-call-waveform").dataset.live).toBe("true");

    f.endByItself();
    expect([f.micOn, f.engine.starts]).toEqual([true, 2]);

    fireEvent.click(screen.getByTestId("desk-call-mute"));
    expect([phase(), f.micOn]).toEqual(["muted", false]);
    expect(screen.getByTestId("desk-call-mute").getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByTestId("desk-call-waveform").dataset.live).toBe("false");
    fireEvent.click(screen.getByTestId("desk-call-mute"));
    expect([phase(), f.micOn, f.engine.starts]).toEqual(["listening", true, 3]);
    // The reply heard before the call is not spoken.
    expect(f.said).toHaveLength(1);
  });

  it("sends each turn once, the same words twice too, and speaks each new reply once", async () => {
    const f = fakeEngine();
    const send = vi.fn(async () => undefined);
    const view = mount(f.engine, { send });
    await f.finishSpeech();

    f.hear("What is next?");
    await act(async () => undefined);
    expect(send.mock.calls).toEqual([["What is next?"]]);
    expect([phase(), f.micOn]).toEqual(["waiting", false]);

    const reply = { id: "r1", text: "Shipping." };
    view.update({ send, lastReply: reply });
    view.update({ send, lastReply: { ...reply } });
    expect(f.said.map((s) => s.text)).toEqual(["Hi, this is Ostra.", "Shipping."]);
    await f.finishSpeech();
    expect(phase()).toBe("listening");

    f.hear("What is next?");
    await act(async () => undefined);
    expect(send).toHaveBeenCalledTimes(2);
  });

  it("shows why a turn did not go out, and drops a send's result that comes after the call closed", async () => {
    const f = fakeEngine();
    const view = mount(f.engine, { canSend: false });
    await f.finishSpeech();
    f.hear("hello");
    expect(screen.getByTestId("desk-call-error").textContent).toBe(SEND_NEEDS_CONNECTION);
    expect(phase()).toBe("listening");

    let fail: (error: Error) => void = () => undefined;
    const send = vi.fn(() => new Promise<void>((_resolve, reject) => (fail = reject)));
    view.update({ canSend: true, send });
    f.hear("hello again");
    expect(phase()).toBe("sending");
    view.update({ canSend: true, send, open: false });
    expect(f.engine.cancelSpeech).toHaveBeenCalled();
    view.update({ canSend: true, send, open: true });
    await act(async () => fail(new Error("relay gone")));
    expect(phase()).toBe("speaking");
    expect(screen.queryByTestId("desk-call-error")).toBeNull();
  });

  it("without speech on this desk shows the unsupported state and never opens the microphone", () => {
    const f = fakeEngine(false);
    mount(f.engine, { botName: "  ", lastReply: { id: "r1", text: "Hi" } });
    expect(phase()).toBe("unsupported");
    expect(screen.getByTestId("desk-call-overlay").dataset.botName).toBe("the agent");
    expect(screen.getByTestId("desk-call-status").textContent).toBe("Voice needs Chrome on this desk.");
    expect([f.engine.starts, f.said.length]).toEqual([0, 0]);
  });

  it("moved to another agent's page, the call starts afresh with that agent's last reply heard; replies of a history still loading are heard too", async () => {
    const f = fakeEngine();
    const view = mount(f.engine, { botName: "Scout", conversation: "bot:scout", lastReply: { id: "s1", text: "Scout's answer" } });
    await f.finishSpeech();
    view.update({ botName: "Rex", conversation: "bot:rex", lastReply: { id: "r1", text: "Rex's old answer" } });
    expect(f.said.map((s) => s.text)).toEqual(["Hi, this is Scout.", "Hi, this is Rex."]);
    await f.finishSpeech();
    expect(phase()).toBe("listening");

    view.update({ botName: "Nova", conversation: "bot:nova", lastReply: null, historyLoading: true });
    await f.finishSpeech();
    view.update({ botName: "Nova", conversation: "bot:nova", lastReply: { id: "n1", text: "Nova's old answer" }, historyLoading: true });
    view.update({ botName: "Nova", conversation: "bot:nova", lastReply: { id: "n1", text: "Nova's old answer" }, historyLoading: false });
    expect(phase()).toBe("listening");
    view.update({ botName: "Nova", conversation: "bot:nova", lastReply: { id: "n2", text: "Nova's new answer" } });
    expect(f.said.map((s) => s.text)).toEqual(["Hi, this is Scout.", "Hi, this is Rex.", "Hi, this is Nova.", "Nova's new answer"]);
  });

  it("ends from both buttons and draws nothing while closed", () => {
    const f = fakeEngine();
    const view = mount(f.engine);
    fireEvent.click(screen.getByTestId("desk-call-end"));
    fireEvent.click(screen.getByRole("button", { name: "Close call" }));
    expect(view.props.end).toHaveBeenCalledTimes(2);
    view.update({ open: false });
    expect(screen.queryByTestId("desk-call-overlay")).toBeNull();
  });
});
