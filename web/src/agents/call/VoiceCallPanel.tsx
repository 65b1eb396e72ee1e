// A voice call with the agent of the open conversation: the reducer's turns driven by the speech
// engine (the microphone open exactly while listening and not muted, each reply spoken once) and
// by the conversation (its last reply, its working flag, its send).
import { useEffect, useLayoutEffect, useMemo, useReducer, useRef } from "react";
import { errorText } from "../../directory/panels/panelText";
import type { SpokenReply } from "./speakable";
import { createWebSpeechEngine, type SpeechEngine } from "./speechEngine";
import { VoiceCallOverlay } from "./VoiceCallOverlay";
import { IDLE_CALL, voiceCallReducer } from "./voiceCall";

export const SEND_NEEDS_CONNECTION = "Connect to send this voice turn.";
export const SEND_FAILED = "Could not send that turn.";

export interface VoiceCallPanelProps {
  open: boolean;
  botName: string;
  working: boolean;
  lastReply: SpokenReply | null;
  /**
   * The conversation the call is with (its agent's page): another one starts the call afresh
   * with that conversation's last reply already heard.
   */
  conversation?: string;
  /** The conversation's history is still arriving: the replies that come meanwhile are heard, not spoken. */
  historyLoading?: boolean;
  canSend: boolean;
  send: (text: string) => Promise<unknown>;
  end: () => void;
  /** The browser's speech services by default. */
  engine?: SpeechEngine;
}

export function VoiceCallPanel({ open, botName, working, lastReply, conversation = "", historyLoading = false, canSend, send, end, engine: given }: VoiceCallPanelProps) {
  const own = useMemo(() => (given ? null : createWebSpeechEngine()), [given]);
  const engine = (given ?? own) as SpeechEngine;
  const [state, dispatch] = useReducer(voiceCallReducer, IDLE_CALL);
  const name = botName.trim() || "the agent";

  // What the effects read at the moment they act, not when they were set up.
  const latest = useRef({ lastReply, historyLoading, canSend, send, name });
  useLayoutEffect(() => {
    latest.current = { lastReply, historyLoading, canSend, send, name };
  });
  // Bumped with every opening and closing: a send's result from another call is dropped.
  const epoch = useRef(0);

  // 1. Opening and closing; moving to another agent's conversation opens the call with it anew.
  useEffect(() => {
    if (!open) return;
    epoch.current += 1;
    if (!engine.supported()) dispatch({ type: "unsupported" });
    else dispatch({ type: "open", greeting: `Hi, this is ${latest.current.name}.`, startMuted: false, heardReplyId: latest.current.lastReply?.id ?? null });
    return () => {
      epoch.current += 1;
      engine.stopListening();
      engine.cancelSpeech();
      dispatch({ type: "close" });
    };
  }, [open, engine, conversation]);

  // 2. The conversation's newest reply and working flag.
  const replyId = lastReply?.id ?? null;
  useEffect(() => {
    const { lastReply: reply, historyLoading: loading } = latest.current;
    if (!open || !reply) return;
    dispatch(loading ? { type: "heard", id: reply.id } : { type: "reply", id: reply.id, text: reply.text });
  }, [open, replyId]);
  useEffect(() => {
    dispatch({ type: "working-changed", working });
  }, [working]);

  // 3. Each transcript that went to "sending" is sent once.
  const sent = useRef(0);
  const { phase, sendId, lastTranscript } = state;
  useEffect(() => {
    if (phase !== "sending" || sendId === sent.current) return;
    sent.current = sendId;
    const call = epoch.current;
    const { canSend: may, send: deliver } = latest.current;
    if (!may) {
      dispatch({ type: "send-failed", error: SEND_NEEDS_CONNECTION });
      return;
    }
    deliver(lastTranscript).then(
      () => {
        if (call === epoch.current) dispatch({ type: "send-succeeded" });
      },
      (error: unknown) => {
        if (call === epoch.current) dispatch({ type: "send-failed", error: errorText(error, SEND_FAILED) });
      },
    );
  }, [phase, sendId, lastTranscript]);

  // 4. The microphone listens exactly while the call listens and is not muted.
  const listening = open && phase === "listening" && !state.muted;
  useEffect(() => {
    if (!listening) return;
    let on = true;
    const handlers = {
      onFinal: (text: string) => dispatch({ type: "final-transcript", text }),
      onError: (text: string) => dispatch({ type: "microphone-error", error: text }),
      // Recognition ends by itself now and then (silence, a time limit): it starts again.
      onEnd: () => {
        if (on) engine.startListening(handlers);
      },
    };
    engine.startListening(handlers);
    return () => {
      on = false;
      engine.stopListening();
    };
  }, [listening, engine]);

  // 5. Each new speech is spoken once; its end returns the call to rest.
  const spoken = useRef<string | null>(null);
  const { speakId, speakText } = state;
  useEffect(() => {
    if (phase !== "speaking" || speakId === null) {
      spoken.current = null;
      return;
    }
    if (speakId === spoken.current) return;
    spoken.current = speakId;
    const call = epoch.current;
    void engine.speak(speakText).then(() => {
      if (call === epoch.current) dispatch({ type: "speaking-ended", speakId });
    });
  }, [phase, speakId, speakText, engine]);

  if (!open) return null;
  return <VoiceCallOverlay state={state} botName={name} onMute={() => dispatch({ type: "mute-toggle" })} onEnd={end} />;
}
