// Server-side waits: a reader asks for "at least n entries matching" and is answered when the
// tenant's state changes to satisfy it, or fails after its time limit with what was there.
export class Changes {
  #waiters = new Set();

  notify() {
    for (const w of [...this.#waiters]) w();
  }

  /**
   * Resolves with `read()` once `done(value)` holds. `timeoutMs` 0 answers at once either way.
   * On time-out fails with `what` and a summary of the last value read.
   */
  until(read, done, { timeoutMs = 5000, what = 'condition' } = {}) {
    const first = read();
    if (done(first) || timeoutMs === 0) return Promise.resolve(first);
    return new Promise((resolve, reject) => {
      const check = () => {
        const value = read();
        if (!done(value)) return;
        this.#waiters.delete(check);
        clearTimeout(timer);
        resolve(value);
      };
      const timer = setTimeout(() => {
        this.#waiters.delete(check);
        const last = read();
        const summary = Array.isArray(last) ? `${last.length} so far` : JSON.stringify(last);
        reject(new Error(`timed out after ${timeoutMs} ms waiting for ${what} (${summary})`));
      }, timeoutMs);
      this.#waiters.add(check);
    });
  }
}

/** Reads a list and waits, when `count` is given, until it holds at least `count` entries. */
export function readList(changes, read, { count, timeoutMs, what }) {
  if (count === undefined) return Promise.resolve(read());
  return changes.until(read, (list) => list.length >= count, { timeoutMs, what: `${count} ${what}` });
}
