// Faults a test arms on a tenant. Each armed fault applies to the next matching occurrence
// (`times` of them, default 1; `always: true` until cleared); EOSE holds last until released.
export class Faults {
  #armed = []; // {type, times, always, ...options}
  #eoseHolds = new Set();

  arm(type, options = {}) {
    const given = Object.fromEntries(Object.entries(options).filter(([, v]) => v !== undefined));
    const fault = { type, times: 1, ...given };
    if (!(fault.always || (Number.isSafeInteger(fault.times) && fault.times > 0))) {
      throw new Error('times must be a positive whole number (or set always)');
    }
    this.#armed.push(fault);
    return { armed: this.#armed.length };
  }

  /** The first armed fault of `type` satisfying `pred`, used up once. */
  take(type, pred = () => true) {
    const i = this.#armed.findIndex((f) => f.type === type && pred(f));
    if (i < 0) return undefined;
    const fault = this.#armed[i];
    if (!fault.always && --fault.times === 0) this.#armed.splice(i, 1);
    return fault;
  }

  holdEose(prefix) {
    this.#eoseHolds.add(prefix);
  }

  unholdEose(prefix) {
    if (prefix === undefined) this.#eoseHolds.clear();
    else this.#eoseHolds.delete(prefix);
  }

  eoseHeld(sub) {
    for (const p of this.#eoseHolds) if (sub.startsWith(p)) return true;
    return false;
  }

  list() {
    return { armed: this.#armed.map((f) => ({ ...f })), eoseHolds: [...this.#eoseHolds] };
  }

  clear() {
    this.#armed = [];
    this.#eoseHolds.clear();
  }
}
