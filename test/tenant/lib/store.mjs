// The relay's event store: every stored event once by id, and lists kept in answer order (newest
// first, ties lowest id first) per kind, per author and per single-letter tag value, so a history
// request with a limit walks one short list and stops early.
import { matches } from './filters.mjs';

export const isReplaceable = (kind) => kind === 0 || kind === 3 || (kind >= 10000 && kind < 20000);
export const isEphemeral = (kind) => kind >= 20000 && kind < 30000;
export const isAddressable = (kind) => kind >= 30000 && kind < 40000;

/** Answer order: newest first, then lowest id. Negative when `a` comes first. */
export function answerOrder(a, b) {
  if (a.created_at !== b.created_at) return b.created_at - a.created_at;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

const dTag = (event) => event.tags.find((t) => t[0] === 'd')?.[1] ?? '';

// The slot a replaceable or addressable event occupies; other events have none.
export function slotOf(event) {
  if (isReplaceable(event.kind)) return `${event.kind}:${event.pubkey}`;
  if (isAddressable(event.kind)) return `${event.kind}:${event.pubkey}:${dTag(event)}`;
  return null;
}

class OrderedList {
  items = [];

  // First index whose event comes at or after `event` in answer order.
  #lowerBound(event) {
    let lo = 0;
    let hi = this.items.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (answerOrder(this.items[mid], event) < 0) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  // First index whose created_at is at most `until`.
  startAt(until) {
    let lo = 0;
    let hi = this.items.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.items[mid].created_at > until) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  insert(event) {
    this.items.splice(this.#lowerBound(event), 0, event);
  }

  remove(event) {
    const i = this.#lowerBound(event);
    if (this.items[i] === event) this.items.splice(i, 1);
  }
}

export class EventStore {
  #byId = new Map();
  #slots = new Map(); // slot -> event
  #all = new OrderedList();
  #index = new Map(); // "k:<kind>", "a:<pubkey>", "t:<name>:<value>" -> OrderedList
  // Bulk loads append unsorted and sort once; lists are sorted again before the next read.
  #unsorted = new Set();

  get size() {
    return this.#byId.size;
  }

  has(id) {
    return this.#byId.has(id);
  }

  get(id) {
    return this.#byId.get(id);
  }

  /** The stored event in the slot `event` would take, if any. */
  slotHolder(event) {
    const slot = slotOf(event);
    return slot ? this.#slots.get(slot) : undefined;
  }

  *#keys(event) {
    yield `k:${event.kind}`;
    yield `a:${event.pubkey}`;
    const seen = new Set();
    for (const tag of event.tags) {
      if (tag.length < 2 || tag[0].length !== 1) continue;
      const key = `t:${tag[0]}:${tag[1]}`;
      if (seen.has(key)) continue;
      seen.add(key);
      yield key;
    }
  }

  #list(key) {
    let list = this.#index.get(key);
    if (!list) this.#index.set(key, (list = new OrderedList()));
    return list;
  }

  /**
   * Stores `event`. A replaceable or addressable event replaces the one in its slot when it is
   * newer (or as new with a lower id). Returns { stored, replaced } ; `stored` is false when the
   * slot holds a newer event.
   */
  add(event, { bulk = false } = {}) {
    if (this.#byId.has(event.id)) return { stored: false, duplicate: true };
    const slot = slotOf(event);
    let replaced;
    if (slot) {
      const holder = this.#slots.get(slot);
      if (holder) {
        if (answerOrder(event, holder) > 0) return { stored: false, older: true };
        this.remove(holder.id);
        replaced = holder;
      }
      this.#slots.set(slot, event);
    }
    this.#byId.set(event.id, event);
    if (bulk) {
      this.#all.items.push(event);
      this.#unsorted.add(this.#all);
      for (const key of this.#keys(event)) {
        const list = this.#list(key);
        list.items.push(event);
        this.#unsorted.add(list);
      }
    } else {
      this.#sortPending();
      this.#all.insert(event);
      for (const key of this.#keys(event)) this.#list(key).insert(event);
    }
    return { stored: true, replaced };
  }

  remove(id) {
    const event = this.#byId.get(id);
    if (!event) return undefined;
    this.#sortPending();
    this.#byId.delete(id);
    const slot = slotOf(event);
    if (slot && this.#slots.get(slot) === event) this.#slots.delete(slot);
    this.#all.remove(event);
    for (const key of this.#keys(event)) {
      const list = this.#index.get(key);
      list?.remove(event);
      if (list && list.items.length === 0) this.#index.delete(key);
    }
    return event;
  }

  #sortPending() {
    for (const list of this.#unsorted) list.items.sort(answerOrder);
    this.#unsorted.clear();
  }

  // The shortest lists that together hold every event a filter can match.
  #candidates(filter) {
    const options = [];
    if (filter.kinds) options.push(filter.kinds.map((k) => `k:${k}`));
    if (filter.authors) options.push(filter.authors.map((a) => `a:${a}`));
    for (const [key, values] of Object.entries(filter)) {
      if (key[0] === '#' && Array.isArray(values)) options.push(values.map((v) => `t:${key.slice(1)}:${v}`));
    }
    let best = null;
    let bestSize = Infinity;
    for (const keys of options) {
      const lists = [...new Set(keys)].map((k) => this.#index.get(k)).filter(Boolean);
      const size = lists.reduce((n, l) => n + l.items.length, 0);
      if (size < bestSize) {
        best = lists;
        bestSize = size;
      }
    }
    return best ?? [this.#all];
  }

  /**
   * The stored events matching `filter` and `visible`, in answer order, at most `limit` of them
   * (`limit` undefined: no limit).
   */
  query(filter, { limit = filter.limit, visible = () => true } = {}) {
    if (limit === 0) return [];
    const max = limit ?? Infinity;
    this.#sortPending();
    if (filter.ids) {
      return [...new Set(filter.ids)]
        .map((id) => this.#byId.get(id))
        .filter((e) => e && matches(filter, e) && visible(e))
        .sort(answerOrder)
        .slice(0, max);
    }
    const lists = this.#candidates(filter);
    const until = filter.until ?? Infinity;
    const since = filter.since ?? -Infinity;
    const found = [];
    for (const list of lists) {
      let taken = 0;
      for (let i = list.startAt(until); i < list.items.length && taken < max; i++) {
        const event = list.items[i];
        if (event.created_at < since) break;
        if (matches(filter, event) && visible(event)) {
          found.push(event);
          taken++;
        }
      }
    }
    if (lists.length === 1) return found;
    return [...new Set(found)].sort(answerOrder).slice(0, max);
  }

  /** Every stored event, in answer order. */
  all() {
    this.#sortPending();
    return [...this.#all.items];
  }

  clear() {
    this.#byId.clear();
    this.#slots.clear();
    this.#all = new OrderedList();
    this.#index.clear();
    this.#unsorted.clear();
  }
}
