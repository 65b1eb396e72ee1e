import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { SYNC_WATCHDOG_MS } from "./canvasSync";
import { useHostCanvasState } from "./useSyncWatchdog";

describe("the synced canvas's watchdog", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const start = () => renderHook(({ status }) => useHostCanvasState(status), { initialProps: { status: "loading" } });
  const wait = (ms: number) => {
    act(() => {
      vi.advanceTimersByTime(ms);
    });
  };

  test("loading for 8 s falls back to the local canvas; a later sync goes live", () => {
    expect(SYNC_WATCHDOG_MS).toBe(8_000);
    const { result, rerender } = start();
    expect(result.current).toEqual({ view: "connecting", status: "connecting" });
    wait(7_999);
    expect(result.current.view).toBe("connecting");
    wait(1);
    expect(result.current).toEqual({ view: "fallback", status: "error" });
    rerender({ status: "synced-remote" });
    expect(result.current).toEqual({ view: "live", status: "live" });
    wait(20_000);
    expect(result.current.view).toBe("live");
  });

  test("synced at 7.9 s never falls back, also when it loads again later for a while", () => {
    const { result, rerender } = start();
    wait(7_900);
    rerender({ status: "synced-remote" });
    wait(10_000);
    expect(result.current).toEqual({ view: "live", status: "live" });
    // A new period of loading gets its own 8 s.
    rerender({ status: "loading" });
    expect(result.current.view).toBe("connecting");
    wait(7_999);
    expect(result.current.view).toBe("connecting");
    wait(1);
    expect(result.current.view).toBe("fallback");
  });

  test("a kit error falls back at once and stays local, whatever the kit reports after", () => {
    const { result, rerender } = start();
    wait(1_000);
    rerender({ status: "error" });
    expect(result.current).toEqual({ view: "fallback", status: "error" });
    rerender({ status: "synced-remote" });
    expect(result.current).toEqual({ view: "fallback", status: "error" });
  });
});
