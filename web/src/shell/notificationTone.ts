// The short tone of a notification: one sine note, higher for direct messages. A page without
// audio, or an audio context that cannot be made or started, is silent.
import { NOTIFICATION_SOUND_KIND, type NotificationReason } from "./messageNotifications";

export const DM_TONE_HZ = 880;
export const OTHER_TONE_HZ = 660;
export const TONE_GAIN = 0.04;
export const TONE_SECONDS = 0.12;

type AudioContextConstructor = new () => AudioContext;

function audioContextClass(): AudioContextConstructor | undefined {
  if (typeof window === "undefined") return undefined;
  const w = window as unknown as { AudioContext?: AudioContextConstructor; webkitAudioContext?: AudioContextConstructor };
  return w.AudioContext ?? w.webkitAudioContext;
}

/** Plays the reason's tone; never fails. */
export function playNotificationTone(reason: NotificationReason): void {
  const Context = audioContextClass();
  if (!Context) return;
  let context: AudioContext | undefined;
  try {
    context = new Context();
    const oscillator = context.createOscillator();
    const gain = context.createGain();
    oscillator.type = "sine";
    oscillator.frequency.value = NOTIFICATION_SOUND_KIND[reason] === "dm" ? DM_TONE_HZ : OTHER_TONE_HZ;
    gain.gain.value = TONE_GAIN;
    oscillator.connect(gain);
    gain.connect(context.destination);
    const done = context;
    oscillator.onended = () => {
      void done.close().catch(() => {});
    };
    oscillator.start();
    oscillator.stop(context.currentTime + TONE_SECONDS);
  } catch {
    // No audio: the notification itself was shown.
    void context?.close().catch(() => {});
  }
}
