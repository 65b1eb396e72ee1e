// One-shot scheduling at the next display frame, for work that should be coalesced into at most
// one update per frame (the live chat model's message batches).
//
// Where animation frames exist the callback runs at the next one; a short fallback timer races the
// frame, because a hidden window gets no frames at all and its live data must still be applied.
// Where there are no animation frames (workers, tests without a DOM) a zero-delay timer runs it.

/** How long a hidden window may hold a scheduled callback before the fallback timer runs it. */
export const FRAME_FALLBACK_MS = 100;

/** Runs the callback once, at the next frame; the returned function cancels it if it has not run. */
export function nextFrame(callback: () => void): () => void {
  let done = false;
  const run = (): void => {
    if (done) return;
    done = true;
    cancelAll();
    callback();
  };
  let frame: number | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const cancelAll = (): void => {
    if (frame !== undefined && typeof cancelAnimationFrame === "function") cancelAnimationFrame(frame);
    if (timer !== undefined) clearTimeout(timer);
    frame = undefined;
    timer = undefined;
  };
  if (typeof requestAnimationFrame === "function") {
    frame = requestAnimationFrame(run);
    timer = setTimeout(run, FRAME_FALLBACK_MS);
  } else {
    timer = setTimeout(run, 0);
  }
  return () => {
    done = true;
    cancelAll();
  };
}
