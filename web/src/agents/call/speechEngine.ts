// The browser's speech services for the voice call: recognition of the member's turns and speech
// of the agent's replies (the Web Speech API), with a short beep where no voice can speak.
import { MIC_PERMISSION_REQUIRED } from "./voiceCall";

export const COULD_NOT_HEAR = "Could not hear that turn.";
export const COULD_NOT_START_MIC = "Could not start the microphone.";
export const VOICE_WAIT_MS = 400;
export const BEEP_FINISH_MS = 220;

export interface ListenHandlers {
  /** A final result with words in it, trimmed. */
  onFinal: (text: string) => void;
  /** A failure the member must hear about; recognition is over. */
  onError: (text: string) => void;
  /** Recognition ended by itself (not stopped, no failure). */
  onEnd: () => void;
}

/** What the call needs of speech; tests put one of their own in. */
export interface SpeechEngine {
  supported(): boolean;
  /** Starts recognition (a running one is aborted first). */
  startListening(handlers: ListenHandlers): void;
  stopListening(): void;
  /** Speaks the text (speech in progress is cancelled); resolves once it is over or replaced. */
  speak(text: string): Promise<void>;
  /** Cancels speech in progress and a request waiting for voices. */
  cancelSpeech(): void;
}

// ---- the Web Speech API as far as it is used here ----------------------------------------------

interface RecognitionAlternative {
  transcript: string;
}
interface RecognitionResult {
  readonly isFinal: boolean;
  readonly length: number;
  [index: number]: RecognitionAlternative | undefined;
}
interface RecognitionResultEvent {
  resultIndex: number;
  results: { readonly length: number; [index: number]: RecognitionResult | undefined };
}
export interface Recognition {
  continuous: boolean;
  interimResults: boolean;
  lang: string;
  onresult: ((event: RecognitionResultEvent) => void) | null;
  onerror: ((event: { error: string }) => void) | null;
  onend: (() => void) | null;
  start(): void;
  abort(): void;
}
type RecognitionClass = new () => Recognition;

interface Voice {
  lang: string;
}
interface Utterance {
  voice: unknown;
  rate: number;
  onend: (() => void) | null;
  onerror: (() => void) | null;
}
interface Synthesis {
  getVoices(): Voice[];
  speak(utterance: Utterance): void;
  cancel(): void;
  addEventListener?(type: "voiceschanged", listener: () => void): void;
  removeEventListener?(type: "voiceschanged", listener: () => void): void;
}
type UtteranceClass = new (text: string) => Utterance;
type AudioContextClass = new () => AudioContext;

/** The globals the engine reads (the window by default). */
export interface SpeechGlobals {
  SpeechRecognition?: unknown;
  webkitSpeechRecognition?: unknown;
  speechSynthesis?: unknown;
  SpeechSynthesisUtterance?: unknown;
  AudioContext?: unknown;
  webkitAudioContext?: unknown;
}

const classOf = <T>(value: unknown): T | undefined => (typeof value === "function" ? (value as T) : undefined);

function recognitionClass(globals: SpeechGlobals): RecognitionClass | undefined {
  return classOf<RecognitionClass>(globals.SpeechRecognition) ?? classOf<RecognitionClass>(globals.webkitSpeechRecognition);
}

function synthesisOf(globals: SpeechGlobals): Synthesis | undefined {
  const synthesis = globals.speechSynthesis as Synthesis | undefined;
  return synthesis && typeof synthesis.speak === "function" ? synthesis : undefined;
}

/** What the page offers for speech: a recognition class (standard or prefixed) and synthesis. */
export function speechSupport(globals: SpeechGlobals): { recognition: boolean; synthesis: boolean } {
  return { recognition: recognitionClass(globals) !== undefined, synthesis: synthesisOf(globals) !== undefined };
}

/** The voice to speak with: the first English one (any case), else the first. */
export function pickVoice<V extends Voice>(voices: readonly V[]): V | undefined {
  return voices.find((voice) => typeof voice.lang === "string" && voice.lang.toLowerCase().startsWith("en")) ?? voices[0];
}

/** The text a recognition error shows; null for those that are no failure. */
export function recognitionErrorText(code: string): string | null {
  if (code === "no-speech" || code === "aborted") return null;
  return code === "not-allowed" ? MIC_PERMISSION_REQUIRED : COULD_NOT_HEAR;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Resolves when voices are listed, or after `ms` without. */
function voicesOrTimeout(synthesis: Synthesis, ms: number): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      synthesis.removeEventListener?.("voiceschanged", done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    synthesis.addEventListener?.("voiceschanged", done);
  });
}

export function createWebSpeechEngine(globals: SpeechGlobals = globalThis as SpeechGlobals): SpeechEngine {
  let recognition: Recognition | null = null;
  let request = 0;
  let audio: AudioContext | null = null;

  const abortRecognition = () => {
    const running = recognition;
    recognition = null;
    if (running === null) return;
    try {
      running.abort();
    } catch {
      // Already over.
    }
  };

  const beep = async () => {
    try {
      const Context = classOf<AudioContextClass>(globals.AudioContext) ?? classOf<AudioContextClass>(globals.webkitAudioContext);
      if (Context !== undefined) {
        audio ??= new Context();
        const at = audio.currentTime;
        const tone = audio.createOscillator();
        const gain = audio.createGain();
        tone.type = "sine";
        tone.frequency.setValueAtTime(880, at);
        gain.gain.setValueAtTime(0.0001, at);
        gain.gain.exponentialRampToValueAtTime(0.08, at + 0.02);
        gain.gain.exponentialRampToValueAtTime(0.0001, at + 0.18);
        tone.connect(gain).connect(audio.destination);
        tone.start(at);
        tone.stop(at + 0.2);
      }
    } catch {
      // No audio device: the beep is silent.
    }
    await sleep(BEEP_FINISH_MS);
  };

  return {
    supported: () => {
      const { recognition: canHear, synthesis: canSpeak } = speechSupport(globals);
      return canHear && canSpeak;
    },

    startListening(handlers) {
      abortRecognition();
      const Recognizer = recognitionClass(globals);
      let current: Recognition;
      try {
        if (Recognizer === undefined) throw new Error("no speech recognition");
        current = new Recognizer();
        current.continuous = true;
        current.interimResults = true;
        current.lang = "en-US";
      } catch {
        handlers.onError(COULD_NOT_START_MIC);
        return;
      }
      // Events of a recognition that was stopped or replaced, or that failed, are dropped.
      const live = () => recognition === current;
      current.onresult = (event) => {
        if (!live()) return;
        for (let i = event.resultIndex; i < event.results.length; i += 1) {
          const result = event.results[i];
          if (!result?.isFinal) continue;
          const text = (result[0]?.transcript ?? "").trim();
          if (text !== "") handlers.onFinal(text);
        }
      };
      current.onerror = (event) => {
        if (!live()) return;
        const text = recognitionErrorText(event.error);
        if (text === null) return;
        recognition = null;
        handlers.onError(text);
      };
      current.onend = () => {
        if (!live()) return;
        recognition = null;
        handlers.onEnd();
      };
      recognition = current;
      try {
        current.start();
      } catch {
        recognition = null;
        handlers.onError(COULD_NOT_START_MIC);
      }
    },

    stopListening: abortRecognition,

    async speak(text) {
      const mine = ++request;
      const synthesis = synthesisOf(globals);
      const Speech = classOf<UtteranceClass>(globals.SpeechSynthesisUtterance);
      if (synthesis === undefined || Speech === undefined) return beep();
      if (synthesis.getVoices().length === 0) await voicesOrTimeout(synthesis, VOICE_WAIT_MS);
      if (mine !== request) return;
      const voice = pickVoice(synthesis.getVoices());
      if (voice === undefined) return beep();
      synthesis.cancel();
      await new Promise<void>((resolve) => {
        try {
          const utterance = new Speech(text);
          utterance.voice = voice;
          utterance.rate = 1;
          utterance.onend = () => resolve();
          utterance.onerror = () => resolve();
          synthesis.speak(utterance);
        } catch {
          resolve();
        }
      });
    },

    cancelSpeech() {
      request += 1;
      try {
        synthesisOf(globals)?.cancel();
      } catch {
        // Nothing was speaking.
      }
    },
  };
}
