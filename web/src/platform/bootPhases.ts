// The boot timeline: each step of the page's start records a phase here, and the document element's
// data-boot-phase attribute follows the latest one. Safe to call before any component exists.
import { createStore, useStore } from "./store";

export interface BootPhaseEntry {
  phase: string;
  /** Milliseconds on the high-resolution page clock where there is one, else the wall clock. */
  at: number;
  detail?: string;
}

// The whole list is kept for the life of the page; it is never trimmed.
const bootPhases = createStore<readonly BootPhaseEntry[]>(() => []);

function now(): number {
  return typeof performance !== "undefined" && typeof performance.now === "function" ? performance.now() : Date.now();
}

export function recordBootPhase(phase: string, detail?: string): void {
  const entry: BootPhaseEntry = detail === undefined ? { phase, at: now() } : { phase, at: now(), detail };
  if (typeof document !== "undefined") {
    document.documentElement.setAttribute("data-boot-phase", detail === undefined ? phase : `${phase}:${detail}`);
  }
  bootPhases.update((entries) => [...entries, entry]);
}

/** The recorded entries, in order; the view renders again on each new one. */
export function useBootPhases(): readonly BootPhaseEntry[] {
  return useStore(bootPhases);
}

function debugBootIn(query: string): boolean {
  return new URLSearchParams(query).get("debugBoot") === "1";
}

/** "debugBoot=1" in the page address's query or in the query part of its hash. */
export function isBootDebugEnabled(): boolean {
  try {
    if (typeof window === "undefined") return false;
    const { search, hash } = window.location;
    if (debugBootIn(search)) return true;
    const mark = hash.indexOf("?");
    return mark >= 0 && debugBootIn(hash.slice(mark + 1));
  } catch {
    return false;
  }
}
