// Scripted answers: what a test wants a route to answer instead of its usual answer, matched by
// method and path, used `times` times or until removed. The HTTP table and the directory stand-in
// each keep one book with their own path matching. A script that holds keeps every request it
// takes unanswered until the test releases it: a service as slow as the test needs, with no clock.

export class ScriptBook {
  #scripts = [];
  #holds = new Map();
  #next = 1;

  /** `matches(pattern, path)` decides whether a script's path takes a request's path. */
  constructor(matches) {
    this.matches = matches;
  }

  /** Adds {method, path, status, body, headers, delay, times, hold}; answers its id. */
  add({ method = '*', path, status, body, headers = {}, delay = 0, times, hold = false }) {
    if (status !== undefined && !(Number.isInteger(status) && status >= 100 && status <= 599)) {
      throw new Error('status must be an HTTP status from 100 to 599');
    }
    if (times !== undefined && !(Number.isSafeInteger(times) && times > 0)) throw new Error('times must be a positive whole number');
    if (!(Number.isFinite(delay) && delay >= 0)) throw new Error('delay must be a number of milliseconds, 0 or more');
    if (typeof hold !== 'boolean') throw new Error('hold must be true or false');
    const id = `s${this.#next++}`;
    const script = { id, method: String(method).toUpperCase(), path, status, body, headers, delay, times, hold, used: 0 };
    if (hold) {
      // Kept apart from the list: a script used up still holds what it took until released.
      let release;
      const released = new Promise((resolve) => (release = resolve));
      Object.defineProperties(script, { released: { value: released }, release: { value: release } });
      this.#holds.set(id, script);
    }
    this.#scripts.push(script);
    return { id };
  }

  remove(id) {
    const before = this.#scripts.length;
    this.#scripts = id === undefined ? [] : this.#scripts.filter((s) => s.id !== id);
    return { removed: before - this.#scripts.length };
  }

  /**
   * Answers the requests a holding script (every one without an id) keeps, and lets the later
   * ones it takes through at once; answers how many scripts were released.
   */
  release(id) {
    const scripts = id === undefined ? [...this.#holds.values()] : [this.#holds.get(id)].filter(Boolean);
    for (const script of scripts) {
      script.release();
      this.#holds.delete(script.id);
    }
    return { released: scripts.length };
  }

  list() {
    return this.#scripts.map((s) => ({ ...s }));
  }

  clear() {
    this.release();
    this.#scripts = [];
  }

  /** The first script for this request, counted as used (and dropped when used up), or undefined. */
  take(method, path) {
    const i = this.#scripts.findIndex((s) => (s.method === '*' || s.method === method) && this.matches(s.path, path));
    if (i < 0) return undefined;
    const s = this.#scripts[i];
    s.used++;
    if (s.times !== undefined && s.used >= s.times) this.#scripts.splice(i, 1);
    return s;
  }
}

/**
 * The answer of a script once it is released (when it holds) and its delay has passed: {status,
 * headers, body}, or null when it has no status (the usual answer follows).
 */
export async function playScript(script) {
  if (script.released) await script.released;
  if (script.delay) await new Promise((r) => setTimeout(r, script.delay));
  if (script.status === undefined) return null;
  return { status: script.status, headers: script.headers, body: script.body ?? '' };
}
