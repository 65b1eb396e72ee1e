import { describe, expect, it, test } from "vitest";
import { speakableText } from "./speakable";
import { IDLE_CALL, VOICE_UNSUPPORTED, voiceCallReducer, voiceCallStatus, type VoiceCallEvent, type VoiceCallState } from "./voiceCall";

const run = (events: VoiceCallEvent[], from: VoiceCallState = IDLE_CALL) => events.reduce(voiceCallReducer, from);
const at = (patch: Partial<VoiceCallState>): VoiceCallState => ({ ...IDLE_CALL, ...patch });
const pick = (s: VoiceCallState) => ({ phase: s.phase, muted: s.muted, speakId: s.speakId, error: s.error });

describe("the call's turns", () => {
  test.each<[string, VoiceCallState, VoiceCallEvent, Partial<VoiceCallState>]>([
    ["open with a greeting speaks it", at({ working: true }), { type: "open", greeting: "Hi, this is Ostra.", heardReplyId: "r9" }, { phase: "speaking", speakId: "greeting", speakText: "Hi, this is Ostra.", lastSpokenId: "r9", working: true }],
    ["open muted without a greeting rests muted", IDLE_CALL, { type: "open", startMuted: true }, { phase: "muted", muted: true }],
    ["close starts afresh", at({ phase: "speaking", speakId: "r1", lastSpokenId: "r1", error: "x" }), { type: "close" }, IDLE_CALL],
    ["mute while listening rests muted", at({ phase: "listening" }), { type: "mute-toggle" }, { phase: "muted", muted: true }],
    ["unmute while the agent works rests waiting", at({ phase: "muted", muted: true, working: true }), { type: "mute-toggle" }, { phase: "waiting", muted: false }],
    ["mute while speaking only marks it", at({ phase: "speaking", speakId: "r1" }), { type: "mute-toggle" }, { phase: "speaking", muted: true }],
    ["a transcript while listening goes out", at({ phase: "listening", error: "old" }), { type: "final-transcript", text: " hello " }, { phase: "sending", lastTranscript: "hello", sendId: 1, error: null }],
    ["a transcript while muted is dropped", at({ phase: "listening", muted: true }), { type: "final-transcript", text: "hello" }, { phase: "listening" }],
    ["a transcript while speaking is dropped", at({ phase: "speaking" }), { type: "final-transcript", text: "hello" }, { phase: "speaking", sendId: 0 }],
    ["a sent turn waits for the agent", at({ phase: "sending" }), { type: "send-succeeded" }, { phase: "waiting" }],
    ["a failed send rests with its error", at({ phase: "sending" }), { type: "send-failed", error: "nope" }, { phase: "listening", error: "nope" }],
    ["a send's outcome after a reply began does not cut it short", at({ phase: "speaking", speakId: "r1" }), { type: "send-succeeded" }, { phase: "speaking", speakId: "r1" }],
    ["work starting while listening waits", at({ phase: "listening" }), { type: "working-changed", working: true }, { phase: "waiting", working: true }],
    ["work ending while waiting listens again", at({ phase: "waiting", working: true }), { type: "working-changed", working: false }, { phase: "listening", working: false }],
    ["work ending while muted and waiting rests muted", at({ phase: "waiting", muted: true, working: true }), { type: "working-changed", working: false }, { phase: "muted", working: false }],
    ["work ending while speaking changes no phase", at({ phase: "speaking", speakId: "r1", working: true }), { type: "working-changed", working: false }, { phase: "speaking", working: false }],
    ["a new reply is spoken", at({ phase: "waiting", lastSpokenId: "r1" }), { type: "reply", id: "r2", text: "Done." }, { phase: "speaking", speakId: "r2", speakText: "Done.", lastSpokenId: "r2" }],
    ["the reply already heard is not", at({ phase: "listening", lastSpokenId: "r2" }), { type: "reply", id: "r2", text: "Done." }, { phase: "listening", speakId: null }],
    ["a reply of nothing speakable rests", at({ phase: "waiting" }), { type: "reply", id: "r3", text: speakableText("**`##`** __") }, { phase: "listening", lastSpokenId: "r3", speakId: null }],
    ["a reply without speech on this desk stays unheard", at({ phase: "unsupported", error: VOICE_UNSUPPORTED }), { type: "reply", id: "r4", text: "Hi" }, { phase: "unsupported", lastSpokenId: null }],
    ["the end of speech rests", at({ phase: "speaking", speakId: "r2", speakText: "Done." }), { type: "speaking-ended", speakId: "r2" }, { phase: "listening", speakId: null, speakText: "" }],
    ["the end of replaced speech is ignored", at({ phase: "speaking", speakId: "r3" }), { type: "speaking-ended", speakId: "r2" }, { phase: "speaking", speakId: "r3" }],
    ["no speech recognition", at({ phase: "idle" }), { type: "unsupported" }, { phase: "unsupported", error: VOICE_UNSUPPORTED }],
    ["a microphone failure", at({ phase: "listening" }), { type: "microphone-error", error: "denied" }, { phase: "error", error: "denied" }],
  ])("%s", (_what, from, event, expected) => {
    expect(voiceCallReducer(from, event)).toEqual({ ...from, ...expected });
  });

  it("sends the same sentence twice as two turns", () => {
    const turn: VoiceCallEvent[] = [{ type: "final-transcript", text: "status?" }, { type: "send-succeeded" }, { type: "reply", id: "r1", text: "Fine." }, { type: "speaking-ended", speakId: "r1" }];
    const once = run(turn, at({ phase: "listening" }));
    const twice = run([{ type: "final-transcript", text: "status?" }], once);
    expect([once.sendId, twice.sendId, twice.phase, twice.lastTranscript]).toEqual([1, 2, "sending", "status?"]);
  });

  it("a reply heard before the agent's work ends hands over to the microphone when it ends", () => {
    const heard = run([{ type: "reply", id: "r1", text: "Done." }, { type: "speaking-ended", speakId: "r1" }], at({ phase: "waiting", working: true }));
    expect(heard.phase).toBe("waiting");
    expect(run([{ type: "working-changed", working: false }], heard).phase).toBe("listening");
  });

  it("a spoken greeting hands over to the microphone, or to a muted rest", () => {
    const greeted = run([{ type: "open", greeting: "Hi." }]);
    expect(pick(run([{ type: "speaking-ended", speakId: "greeting" }], greeted))).toEqual({ phase: "listening", muted: false, speakId: null, error: null });
    expect(pick(run([{ type: "mute-toggle" }, { type: "speaking-ended", speakId: "greeting" }], greeted)).phase).toBe("muted");
  });
});

test.each<[Partial<VoiceCallState>, string]>([
  [{ phase: "listening" }, "Listening — speak to Ostra"],
  [{ phase: "listening", error: "Could not send that turn." }, "Listening — speak to Ostra"],
  [{ phase: "sending" }, "Sending your turn…"],
  [{ phase: "waiting" }, "Ostra is working"],
  [{ phase: "speaking" }, "Ostra is speaking"],
  [{ phase: "muted" }, "Mic muted"],
  [{ phase: "unsupported" }, "Voice needs Chrome on this desk."],
  [{ phase: "error" }, "Microphone permission is required to call this Agent."],
  [{ phase: "error", error: "Could not hear that turn." }, "Could not hear that turn."],
  [{ phase: "idle" }, "Half-duplex voice. Mic is live only while Ostra is not speaking."],
])("status line of %o", (patch, text) => {
  expect(voiceCallStatus(at(patch), "Ostra")).toBe(text);
});
