// Scripted answers: what a test wants a route to answer instead of its usual answer, matched by
// method and path, used `times` times or until removed. The HTTP table and the directory stand-in
// each keep one book with their own path matching.

export class ScriptBook {
  #scripts = [];
  #next = 1;

  /** `matches(pattern, path)` decides whether a script's path takes a request's path. */
  constructor(matches) {
    this.matches = matches;
  }

  /** Adds {method, path, status, body, headers, delay, times}; answers its id. */
  add({ method = '*', path, status, body, headers = {}, delay = 0, times }) {
    if (status !== undefined && !(Number.isInteger(status) && status >= 100 && status <= 599)) {
      throw new Error('status must be an HTTP status from 100 to 599');
    }
    if (times !== undefined && !(Number.isSafeInteger(times) && times > 0)) throw new Error('times must be a positive whole number');
    if (!(Number.isFinite(delay) && delay >= 0)) throw new Error('delay must be a number of milliseconds, 0 or more');
    const id = `s${this.#next++}`;
    this.#scripts.push({ id, method: String(method).toUpperCase(), path, status, body, headers, delay, times, used: 0 });
    return { id };
  }

  remove(id) {
    const before = this.#scripts.length;
    this.#scripts = id === undefined ? [] : this.#scripts.filter((s) => s.id !== id);
    return { removed: before - this.#scripts.length };
  }

  list() {
    return this.#scripts.map((s) => ({ ...s }));
  }

  clear() {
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
 * The answer of a script once its delay has passed: {status, headers, body}, or null when it has
 * no status (the usual answer follows).
 */
export async function playScript(script) {
  if (script.delay) await new Promise((r) => setTimeout(r, script.delay));
  if (script.status === undefined) return null;
  return { status: script.status, headers: script.headers, body: script.body ?? '' };
}
