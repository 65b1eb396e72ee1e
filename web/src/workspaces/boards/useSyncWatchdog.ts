// The watchdog of a synced canvas: a sync that stays loading too long counts as failed.
import { useEffect, useState } from "react";
import { SYNC_WATCHDOG_MS, boardStatusFromSync, isSyncFailed, type BoardStatus } from "./canvasSync";

/** Whether the status has stayed short of "synced-remote" or "error" for `limitMs`. */
export function useSyncWatchdog(status: string, limitMs: number = SYNC_WATCHDOG_MS): boolean {
  // Each change of status opens a new period; a timer counts only for the period it was started in.
  const [period, setPeriod] = useState({ status, number: 0 });
  if (period.status !== status) setPeriod({ status, number: period.number + 1 });
  const [expiredPeriod, setExpiredPeriod] = useState<number | null>(null);
  const current = period.status === status ? period.number : period.number + 1;
  useEffect(() => {
    if (status === "synced-remote" || status === "error") return;
    const timer = setTimeout(() => setExpiredPeriod(current), limitMs);
    return () => clearTimeout(timer);
  }, [status, current, limitMs]);
  return expiredPeriod === current && status !== "synced-remote" && status !== "error";
}

export interface HostCanvasState {
  /** What the stage shows: the overlay, the synced editor, or the local fallback under the notice. */
  view: "connecting" | "live" | "fallback";
  status: BoardStatus;
}

/**
 * The view of a synced canvas from the kit's status. After a kit error the kit has closed its
 * connection for good, so the fallback stays until the canvas is opened again; after the watchdog
 * alone, a later sync brings the synced editor back.
 */
export function useHostCanvasState(status: string, limitMs: number = SYNC_WATCHDOG_MS): HostCanvasState {
  const timedOut = useSyncWatchdog(status, limitMs);
  const [errored, setErrored] = useState(false);
  if (status === "error" && !errored) setErrored(true);
  if (errored || isSyncFailed(status, timedOut)) return { view: "fallback", status: "error" };
  const boardStatus = boardStatusFromSync(status);
  return { view: boardStatus === "live" ? "live" : "connecting", status: boardStatus };
}
