// The call's card over the conversation: who is on the call, what the call is doing, a waveform
// that moves while someone can be heard, and the mute and end buttons.
import { Mic, MicOff, PhoneOff, X } from "lucide-react";
import { Button } from "../../platform/ui/Button";
import { cn } from "../../platform/ui/cn";
import { voiceCallStatus, type VoiceCallState } from "./voiceCall";

export const WAVEFORM_BARS: readonly number[] = Object.freeze([10, 18, 26, 16, 22, 12, 20, 14]);

export interface VoiceCallOverlayProps {
  state: VoiceCallState;
  botName: string;
  onMute: () => void;
  onEnd: () => void;
}

function Waveform({ live }: { live: boolean }) {
  return (
    <div data-testid="desk-call-waveform" data-live={live ? "true" : "false"} aria-hidden="true" className="flex h-7 items-center justify-center gap-1">
      {WAVEFORM_BARS.map((height, i) => (
        <span
          key={i}
          className={cn("w-1 rounded-full bg-primary", live && "animate-pulse")}
          style={{ height: live ? height : height * 0.45, animationDelay: live ? `${i * 90}ms` : undefined }}
        />
      ))}
    </div>
  );
}

/** The state's error, when the status line does not already show it. */
function sideError(state: VoiceCallState): string | null {
  if (state.error === null || state.phase === "error" || state.phase === "unsupported") return null;
  return state.error;
}

export function VoiceCallOverlay({ state, botName, onMute, onEnd }: VoiceCallOverlayProps) {
  const live = state.phase === "listening" || state.phase === "speaking";
  const error = sideError(state);
  return (
    <section
      data-testid="desk-call-overlay"
      data-phase={state.phase}
      data-bot-name={botName}
      aria-label={`On a call with ${botName}`}
      className="w-80 space-y-3 rounded-2xl border border-border bg-card p-4 text-card-foreground shadow-xl"
    >
      <div className="flex items-start justify-between gap-2">
        <div className="min-w-0">
          <h2 className="truncate text-sm font-semibold">{`On a call with ${botName}`}</h2>
          <p data-testid="desk-call-status" role="status" className="mt-0.5 text-sm text-muted-foreground">
            {voiceCallStatus(state, botName)}
          </p>
        </div>
        <Button size="icon" variant="ghost" aria-label="Close call" onClick={onEnd}>
          <X className="h-4 w-4" aria-hidden="true" />
        </Button>
      </div>
      <p className="text-xs text-muted-foreground">{`Speak to ${botName}. You hear them when they reply. Mic is live only while they are not speaking.`}</p>
      {error && (
        <p data-testid="desk-call-error" role="alert" className="text-xs text-destructive">
          {error}
        </p>
      )}
      <Waveform live={live} />
      <div className="flex justify-end gap-2">
        <Button
          data-testid="desk-call-mute"
          size="sm"
          variant="outline"
          aria-label={state.muted ? "Unmute microphone" : "Mute microphone"}
          aria-pressed={state.muted}
          onClick={onMute}
        >
          {state.muted ? <MicOff className="h-4 w-4" aria-hidden="true" /> : <Mic className="h-4 w-4" aria-hidden="true" />}
          {state.muted ? "Unmute" : "Mute"}
        </Button>
        <Button data-testid="desk-call-end" size="sm" className="bg-destructive text-white hover:bg-destructive/90" onClick={onEnd}>
          <PhoneOff className="h-4 w-4" aria-hidden="true" />
          End call
        </Button>
      </div>
    </section>
  );
}
