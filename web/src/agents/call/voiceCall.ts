// The turns of a half-duplex voice call with an agent: the member speaks while the agent is quiet,
// the transcript goes out as a turn, the agent's reply is spoken, and the microphone opens again.
// Pure: the panel feeds it events and acts on the state.

export type VoiceCallPhase = "idle" | "listening" | "sending" | "waiting" | "speaking" | "muted" | "unsupported" | "error";

export interface VoiceCallState {
  phase: VoiceCallPhase;
  muted: boolean;
  /** The reply last spoken or counted as heard. */
  lastSpokenId: string | null;
  lastTranscript: string;
  /** Counts the transcripts that went to "sending": each is sent once, the same words again too. */
  sendId: number;
  speakId: string | null;
  speakText: string;
  error: string | null;
  working: boolean;
}

export const GREETING_SPEAK_ID = "greeting";
export const VOICE_UNSUPPORTED = "Voice needs Chrome on this desk.";
export const MIC_PERMISSION_REQUIRED = "Microphone permission is required to call this Agent.";

export type VoiceCallEvent =
  | { type: "open"; greeting?: string | null; startMuted?: boolean; heardReplyId?: string | null }
  | { type: "close" }
  | { type: "mute-toggle" }
  | { type: "final-transcript"; text: string }
  | { type: "send-succeeded" }
  | { type: "send-failed"; error: string }
  | { type: "working-changed"; working: boolean }
  | { type: "reply"; id: string; text: string }
  | { type: "heard"; id: string }
  | { type: "speaking-ended"; speakId?: string | null }
  | { type: "unsupported" }
  | { type: "microphone-error"; error: string };

export const IDLE_CALL: VoiceCallState = Object.freeze({
  phase: "idle",
  muted: false,
  lastSpokenId: null,
  lastTranscript: "",
  sendId: 0,
  speakId: null,
  speakText: "",
  error: null,
  working: false,
});

/** Where the call rests between turns: muted, waiting on the agent at work, or listening. */
export function restPhase(state: Pick<VoiceCallState, "muted" | "working">): VoiceCallPhase {
  if (state.muted) return "muted";
  return state.working ? "waiting" : "listening";
}

/** The call is not running: not open, or without speech on this desk. */
const isStopped = (phase: VoiceCallPhase) => phase === "idle" || phase === "unsupported";

export function voiceCallReducer(state: VoiceCallState, event: VoiceCallEvent): VoiceCallState {
  switch (event.type) {
    case "open": {
      const muted = event.startMuted === true;
      const fresh: VoiceCallState = { ...IDLE_CALL, working: state.working, muted, lastSpokenId: event.heardReplyId ?? null };
      const greeting = event.greeting?.trim() ?? "";
      if (greeting !== "") return { ...fresh, phase: "speaking", speakId: GREETING_SPEAK_ID, speakText: greeting };
      return { ...fresh, phase: muted ? "muted" : "listening" };
    }
    case "close":
      return { ...IDLE_CALL, working: state.working };
    case "mute-toggle": {
      const muted = !state.muted;
      if (state.phase === "listening" || state.phase === "muted") return { ...state, muted, phase: restPhase({ muted, working: state.working }) };
      return { ...state, muted };
    }
    case "final-transcript": {
      const text = event.text.trim();
      if (text === "" || state.muted || state.phase !== "listening") return state;
      return { ...state, phase: "sending", lastTranscript: text, sendId: state.sendId + 1, error: null };
    }
    // A reply that came while the turn was going out is not cut short by the send's outcome.
    case "send-succeeded":
      return state.phase === "sending" ? { ...state, phase: "waiting", error: null } : state;
    case "send-failed":
      return state.phase === "sending" ? { ...state, phase: restPhase(state), error: event.error } : { ...state, error: event.error };
    case "working-changed": {
      const next = { ...state, working: event.working };
      if (event.working && state.phase === "listening") next.phase = "waiting";
      // The agent done: a call that rests waiting on it listens again (or rests muted). Without
      // this a reply whose speech ended before the agent's work did left the call waiting for good.
      if (!event.working && state.phase === "waiting") next.phase = restPhase(next);
      return next;
    }
    case "reply": {
      // A reply while the call is not running is left for the next call to count as heard.
      if (isStopped(state.phase) || event.id === state.lastSpokenId) return state;
      const text = event.text.trim();
      if (text === "") return { ...state, lastSpokenId: event.id, phase: restPhase(state), speakId: null, speakText: "" };
      return { ...state, lastSpokenId: event.id, phase: "speaking", speakId: event.id, speakText: text };
    }
    // A reply of the conversation's history (it was there before the call met it): never spoken.
    case "heard":
      return { ...state, lastSpokenId: event.id };
    case "speaking-ended":
      // The end of speech that a newer one replaced is not the end of the call's speaking.
      if (state.phase !== "speaking" || (event.speakId != null && event.speakId !== state.speakId)) return state;
      return { ...state, phase: restPhase(state), speakId: null, speakText: "" };
    case "unsupported":
      return { ...state, phase: "unsupported", error: VOICE_UNSUPPORTED };
    case "microphone-error":
      return { ...state, phase: "error", error: event.error };
  }
}

/** The status line under the call's title. */
export function voiceCallStatus(state: Pick<VoiceCallState, "phase" | "error">, botName: string): string {
  if ((state.phase === "error" || state.phase === "unsupported") && state.error) return state.error;
  switch (state.phase) {
    case "listening":
      return `Listening — speak to ${botName}`;
    case "sending":
      return "Sending your turn…";
    case "waiting":
      return `${botName} is working`;
    case "speaking":
      return `${botName} is speaking`;
    case "muted":
      return "Mic muted";
    case "unsupported":
      return VOICE_UNSUPPORTED;
    case "error":
      return MIC_PERMISSION_REQUIRED;
    default:
      return `Half-duplex voice. Mic is live only while ${botName} is not speaking.`;
  }
}
