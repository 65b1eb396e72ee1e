import { afterEach, describe, expect, test, vi } from "vitest";
import { FRAME_FALLBACK_MS, nextFrame } from "./nextFrame";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("nextFrame", () => {
  test("runs once at the next frame; a hidden window's missing frame is covered by the fallback timer", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
    const ran = vi.fn();
    nextFrame(ran);
    expect(ran).not.toHaveBeenCalled();
    vi.advanceTimersToNextFrame();
    expect(ran).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(FRAME_FALLBACK_MS * 2);
    expect(ran).toHaveBeenCalledTimes(1);

    // No frame comes (a hidden window): the timer runs it, and a late frame does not run it again.
    const hidden = vi.fn();
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
    vi.stubGlobal("cancelAnimationFrame", () => undefined);
    nextFrame(hidden);
    vi.advanceTimersByTime(FRAME_FALLBACK_MS - 1);
    expect(hidden).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(hidden).toHaveBeenCalledTimes(1);
    frames.forEach((cb) => cb(0));
    expect(hidden).toHaveBeenCalledTimes(1);
  });

  test("cancelled before it ran, nothing runs; without animation frames a zero-delay timer runs it", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
    const cancelled = vi.fn();
    nextFrame(cancelled)();
    vi.advanceTimersByTime(FRAME_FALLBACK_MS * 2);
    expect(cancelled).not.toHaveBeenCalled();

    vi.stubGlobal("requestAnimationFrame", undefined);
    const ran = vi.fn();
    nextFrame(ran);
    vi.advanceTimersByTime(0);
    expect(ran).toHaveBeenCalledTimes(1);
  });
});
