// The two primitives every page module uses to reach the desktop program: `invoke` (one command,
// one reply) and `listen` (named native events). The desktop program defines `__TAVRIN_SHELL__`
// and `__TAVRIN__` in the top-level document before any page script runs (docs/bridge.md).

export interface NativeEvent<T = unknown> {
  event: string;
  payload: T;
}

export type UnlistenFn = () => void;

export interface NativeBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (e: NativeEvent) => void): Promise<UnlistenFn>;
}

declare global {
  interface Window {
    __TAVRIN_SHELL__?: unknown;
    __TAVRIN__?: NativeBridge;
  }
}

/** The text a call fails with when the page does not run inside the desktop program. */
export const BRIDGE_UNAVAILABLE = "desktop bridge is not available";

/** True inside the desktop program. Read on every call: tests and the shell may set it late. */
export function isNativeShell(): boolean {
  return typeof window !== "undefined" && Boolean(window.__TAVRIN_SHELL__);
}

function bridge(): NativeBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__TAVRIN__;
}

// The native side words every failure as a plain text; callers compare and show that text, so
// whatever the transport rejected with is handed on as a string.
function failureText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

/** Calls a native command. Resolves with its JSON reply; rejects with the plain error text. */
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const b = bridge();
  if (!b) throw BRIDGE_UNAVAILABLE;
  try {
    return (await b.invoke(cmd, args)) as T;
  } catch (reason) {
    throw failureText(reason);
  }
}

/** Registers a handler for a native event; resolves once it is in place with its removal. */
export async function listen<T = unknown>(
  event: string,
  handler: (e: NativeEvent<T>) => void,
): Promise<UnlistenFn> {
  const b = bridge();
  if (!b) throw BRIDGE_UNAVAILABLE;
  let unlisten: UnlistenFn;
  try {
    unlisten = await b.listen(event, handler as (e: NativeEvent) => void);
  } catch (reason) {
    throw failureText(reason);
  }
  let removed = false;
  return () => {
    if (removed) return;
    removed = true;
    unlisten();
  };
}
