// A time limit for a request: the work gets an abort signal that fires after `ms`.

/**
 * Runs `work` with a signal that aborts after `ms` milliseconds (reason: a "TimeoutError"). When
 * the work fails after the limit has passed, the failure is `onTimeout()` when given, else the
 * work's own.
 */
export async function withTimeLimit<T>(ms: number, work: (signal: AbortSignal) => Promise<T>, onTimeout?: () => unknown): Promise<T> {
  const limit = new AbortController();
  const timer = setTimeout(() => limit.abort(new DOMException(`timed out after ${ms} ms`, "TimeoutError")), ms);
  try {
    return await work(limit.signal);
  } catch (reason) {
    if (limit.signal.aborted && onTimeout) throw onTimeout();
    throw reason;
  } finally {
    clearTimeout(timer);
  }
}
