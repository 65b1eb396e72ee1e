// Whether a routine can be tried on the agent's desk now, judged from the desk's own readiness,
// and the line that says why not.

/** What the desk knows about itself, as the computer panel has it. */
export interface TestRunDesk {
  /** A turn can be sent to the desk's harness. */
  sendReady: boolean;
  /** The desk (pool session or shared harness) is there. */
  deskReady: boolean;
  /** The desk is still being reached. */
  sessionConnecting: boolean;
  /** The pool session's failure text, if it failed. */
  poolError?: string | null;
  /** The harness the turn goes to. */
  harnessUrl?: string | null;
}

export type TestRunGate = { possible: true } | { possible: false; hint: string };

export const DESK_NOT_READY_YET = "Computer desk is not ready yet — wait for an isolated pool session or check compute settings.";
export const DESK_CONNECTING = "Connecting to your agent desk…";
export const DESK_NOT_READY = "Computer desk is not ready — wait for pool session or harness connection.";

/** The first rule that applies. */
export function testRunGate(desk: TestRunDesk): TestRunGate {
  const poolError = desk.poolError?.trim() ?? "";
  if (poolError !== "") return { possible: false, hint: poolError };
  if (!desk.harnessUrl?.trim() || !desk.deskReady) return { possible: false, hint: DESK_NOT_READY_YET };
  if (desk.sessionConnecting && !desk.sendReady) return { possible: false, hint: DESK_CONNECTING };
  if (desk.sendReady) return { possible: true };
  return { possible: false, hint: DESK_NOT_READY };
}
