// What the shell hands both desk panels about the agent in view and its desk.
import type { TestRunDesk } from "../routines/testRunGate";

export interface DeskContext {
  directoryHttpUrl: string;
  communityHost: string;
  pubkey: string | null | undefined;
  /** The agent conversation whose routines the panel lists. */
  botChannel: string | null | undefined;
  /** The harness's active bot. */
  harnessBotId?: string | null;
  sendReady: boolean;
  deskReady: boolean;
  sessionConnecting: boolean;
  /** The pool session's failure text. */
  poolError: string | null;
  /** The origins a desk frame may have (`communityDeskOrigins`). */
  deskOrigins: readonly string[];
}

export const testRunDeskOf = (desk: DeskContext, harnessUrl: string | null | undefined): TestRunDesk => ({
  sendReady: desk.sendReady,
  deskReady: desk.deskReady,
  sessionConnecting: desk.sessionConnecting,
  poolError: desk.poolError,
  harnessUrl: harnessUrl ?? null,
});

/** The presenter panel's desk: the local desk, else the pool session's desktop, else the presenter's join URL. */
export function presenterJoinUrl({
  localDesktopUrl,
  poolInUse,
  poolDesktopUrl,
  presenterJoinUrl: joinUrl,
}: {
  localDesktopUrl?: string | null;
  poolInUse: boolean;
  poolDesktopUrl?: string | null;
  presenterJoinUrl?: string | null;
}): string | null {
  if (localDesktopUrl) return localDesktopUrl;
  if (poolInUse && poolDesktopUrl) return poolDesktopUrl;
  return joinUrl || null;
}

const shallowEqual = (a: object, b: object): boolean => {
  const ak = Object.keys(a);
  const bk = Object.keys(b);
  if (ak.length !== bk.length) return false;
  return ak.every((key) => Object.is((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]));
};

/**
 * Props equality for the panels: every prop by identity, the desk context by its fields, so a
 * shell that rebuilds the context on each render with the same values does not redraw the panel.
 */
export function samePanelProps<P extends { desk: DeskContext }>(previous: P, next: P): boolean {
  const { desk: a, ...restA } = previous;
  const { desk: b, ...restB } = next;
  return shallowEqual(restA, restB) && shallowEqual(a, b);
}
