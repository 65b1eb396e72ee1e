// The beat of the working indicators: which of the three dots is lit now. One timer for the whole
// page, running only while some indicator is shown, steps the lit dot every `WORKING_BEAT_MS`.
//
// The dots are not animated by the style sheet: a running animation makes the webview draw and
// compose the window on every display frame, which with software rendering (a desktop without a
// GPU, a virtual machine) costs a core or more for as long as anything is waiting (a desk that
// cannot connect, a community still connecting). A step a few times a second costs next to nothing.
import { useSyncExternalStore } from "react";
import { createStore, type Listener } from "../platform/store";

export const WORKING_BEAT_MS = 400;
export const WORKING_DOTS = 3;

const beat = createStore(() => 0);
let timer: ReturnType<typeof setInterval> | null = null;
let watchers = 0;

function prefersReducedMotion(): boolean {
  return typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

function subscribe(listener: Listener): () => void {
  const unsubscribe = beat.subscribe(listener);
  watchers += 1;
  if (timer === null && !prefersReducedMotion()) {
    timer = setInterval(() => {
      // A page torn down under its indicators (its window gone) keeps no beat.
      if (typeof window === "undefined") return stopBeat();
      beat.update((lit) => (lit + 1) % WORKING_DOTS);
    }, WORKING_BEAT_MS);
  }
  return () => {
    unsubscribe();
    watchers -= 1;
    if (watchers === 0) stopBeat();
  };
}

function stopBeat(): void {
  if (timer !== null) clearInterval(timer);
  timer = null;
}

/** Whether the page-wide beat's timer runs (some indicator is shown). */
export const workingBeatRunning = () => timer !== null;

/** The lit dot (0 to 2); it stays put when reduced motion is preferred. */
export function useWorkingBeat(): number {
  return useSyncExternalStore(subscribe, beat.get, beat.get);
}
