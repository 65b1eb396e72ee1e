import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MIC_PERMISSION_REQUIRED } from "./voiceCall";
import { COULD_NOT_HEAR, COULD_NOT_START_MIC, createWebSpeechEngine, type Recognition, type SpeechGlobals } from "./speechEngine";

/** Speech globals the test drives: a synthesis with a voice list of its own, and an audio stub. */
function stubSpeech(voices: { lang: string; name: string }[]) {
  const spoken: { text: string; voice: unknown; rate: number }[] = [];
  const listeners = new Set<() => void>();
  let current: FakeUtterance | null = null;
  class FakeUtterance {
    voice: unknown = null;
    rate = 0;
    onend: (() => void) | null = null;
    onerror: (() => void) | null = null;
    constructor(readonly text: string) {}
  }
  const synthesis = {
    getVoices: () => voices,
    speak: (u: FakeUtterance) => {
      current = u;
      spoken.push({ text: u.text, voice: u.voice, rate: u.rate });
    },
    cancel: vi.fn(() => current?.onerror?.()),
    addEventListener: (_: string, f: () => void) => listeners.add(f),
    removeEventListener: (_: string, f: () => void) => listeners.delete(f),
  };
  const tones: number[] = [];
  class FakeAudio {
    currentTime = 0;
    destination = {};
    createOscillator() {
      return { type: "", frequency: { setValueAtTime: (hz: number) => tones.push(hz) }, connect: (n: unknown) => n, start() {}, stop() {} };
    }
    createGain() {
      return { gain: { setValueAtTime() {}, exponentialRampToValueAtTime() {} }, connect: (n: unknown) => n };
    }
  }
  const globals: SpeechGlobals = { speechSynthesis: synthesis, SpeechSynthesisUtterance: FakeUtterance, AudioContext: FakeAudio };
  return {
    globals,
    spoken,
    tones,
    synthesis,
    finish: () => current?.onend?.(),
    voicesChanged: (list: { lang: string; name: string }[]) => {
      voices.push(...list);
      listeners.forEach((f) => f());
    },
  };
}

describe("speaking", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("uses the first English voice, else the first voice, at rate 1, and finishes with the utterance", async () => {
    const s = stubSpeech([
      { lang: "de-DE", name: "Anna" },
      { lang: "EN-gb", name: "Daniel" },
    ]);
    const engine = createWebSpeechEngine(s.globals);
    let done = false;
    const speaking = engine.speak("Hello").then(() => (done = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(s.spoken).toEqual([{ text: "Hello", voice: { lang: "EN-gb", name: "Daniel" }, rate: 1 }]);
    expect(done).toBe(false);
    s.finish();
    await speaking;

    const german = stubSpeech([{ lang: "de-DE", name: "Anna" }]);
    void createWebSpeechEngine(german.globals).speak("Hallo");
    await vi.advanceTimersByTimeAsync(0);
    expect(german.spoken[0]?.voice).toEqual({ lang: "de-DE", name: "Anna" });
  });

  it("waits up to 400 ms for voices, then beeps and finishes 220 ms later", async () => {
    const s = stubSpeech([]);
    let done = false;
    void createWebSpeechEngine(s.globals)
      .speak("Hello")
      .then(() => (done = true));
    await vi.advanceTimersByTimeAsync(399);
    expect(s.tones).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.tones).toEqual([880]);
    expect(s.spoken).toEqual([]);
    await vi.advanceTimersByTimeAsync(219);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
  });

  it("speaks once voices arrive; a newer request replaces one still waiting", async () => {
    const s = stubSpeech([]);
    const engine = createWebSpeechEngine(s.globals);
    let firstDone = false;
    void engine.speak("first").then(() => (firstDone = true));
    void engine.speak("second");
    await vi.advanceTimersByTimeAsync(100);
    s.voicesChanged([{ lang: "en-US", name: "Sam" }]);
    await vi.advanceTimersByTimeAsync(0);
    expect(s.spoken.map((u) => u.text)).toEqual(["second"]);
    expect(firstDone).toBe(true);
  });

  it("beeps without synthesis", async () => {
    const s = stubSpeech([]);
    let done = false;
    void createWebSpeechEngine({ AudioContext: s.globals.AudioContext })
      .speak("Hello")
      .then(() => (done = true));
    await vi.advanceTimersByTimeAsync(220);
    expect([s.tones, done]).toEqual([[880], true]);
  });
});

describe("listening", () => {
  class FakeRecognition implements Recognition {
    static made: FakeRecognition[] = [];
    continuous = false;
    interimResults = false;
    lang = "";
    onresult: Recognition["onresult"] = null;
    onerror: Recognition["onerror"] = null;
    onend: Recognition["onend"] = null;
    started = 0;
    aborted = 0;
    failStart = false;
    constructor() {
      FakeRecognition.made.push(this);
    }
    start() {
      if (this.failStart) throw new Error("busy");
      this.started += 1;
    }
    abort() {
      this.aborted += 1;
    }
    results(...list: [string, boolean][]) {
      const results = list.map(([transcript, isFinal]) => Object.assign([{ transcript }], { isFinal }));
      this.onresult?.({ resultIndex: 0, results });
    }
  }
  beforeEach(() => {
    FakeRecognition.made = [];
  });

  const handlers = () => ({ onFinal: vi.fn(), onError: vi.fn(), onEnd: vi.fn() });

  it("is supported with a recognition class (standard or prefixed) and synthesis", () => {
    const { globals } = stubSpeech([]);
    expect(createWebSpeechEngine({ ...globals, webkitSpeechRecognition: FakeRecognition }).supported()).toBe(true);
    expect(createWebSpeechEngine({ ...globals, SpeechRecognition: FakeRecognition }).supported()).toBe(true);
    expect(createWebSpeechEngine(globals).supported()).toBe(false);
    expect(createWebSpeechEngine({ webkitSpeechRecognition: FakeRecognition }).supported()).toBe(false);
  });

  it("listens continuously in en-US and passes on final results with words only", () => {
    const engine = createWebSpeechEngine({ SpeechRecognition: FakeRecognition });
    const h = handlers();
    engine.startListening(h);
    const rec = FakeRecognition.made[0]!;
    expect([rec.continuous, rec.interimResults, rec.lang, rec.started]).toEqual([true, true, "en-US", 1]);
    rec.results(["hel", false], ["  ", true], [" hello there ", true]);
    expect(h.onFinal.mock.calls).toEqual([["hello there"]]);
  });

  it("maps errors: permission, others, and those that are no failure; an ended recognition is told", () => {
    const engine = createWebSpeechEngine({ SpeechRecognition: FakeRecognition });
    const h = handlers();
    engine.startListening(h);
    const rec = FakeRecognition.made[0]!;
    rec.onerror?.({ error: "no-speech" });
    rec.onerror?.({ error: "aborted" });
    rec.onend?.();
    expect([h.onError.mock.calls, h.onEnd.mock.calls.length]).toEqual([[], 1]);

    engine.startListening(h);
    FakeRecognition.made[1]!.onerror?.({ error: "not-allowed" });
    engine.startListening(h);
    FakeRecognition.made[2]!.onerror?.({ error: "network" });
    // After a failure the end of that recognition is not an end to restart from.
    FakeRecognition.made[2]!.onend?.();
    expect(h.onError.mock.calls).toEqual([[MIC_PERMISSION_REQUIRED], [COULD_NOT_HEAR]]);
    expect(h.onEnd).toHaveBeenCalledTimes(1);
  });

  it("aborts the running recognition when starting again or stopping; its late events are dropped", () => {
    const engine = createWebSpeechEngine({ SpeechRecognition: FakeRecognition });
    const h = handlers();
    engine.startListening(h);
    engine.startListening(h);
    const [first, second] = FakeRecognition.made;
    expect(first!.aborted).toBe(1);
    first!.results(["late", true]);
    first!.onend?.();
    engine.stopListening();
    expect(second!.aborted).toBe(1);
    second!.onend?.();
    expect([h.onFinal.mock.calls.length, h.onEnd.mock.calls.length]).toEqual([0, 0]);
  });

  it("says so when the microphone does not start", () => {
    class Refusing extends FakeRecognition {
      override failStart = true;
    }
    const h = handlers();
    createWebSpeechEngine({ SpeechRecognition: Refusing }).startListening(h);
    createWebSpeechEngine({}).startListening(h);
    expect(h.onError.mock.calls).toEqual([[COULD_NOT_START_MIC], [COULD_NOT_START_MIC]]);
  });
});
