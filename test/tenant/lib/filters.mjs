// Event and filter checks of the relay (NIP-01). Signatures are checked with nostr-tools: its
// plain JavaScript backend for what clients send (an implementation apart from the native signer),
// its WebAssembly backend where volume matters (bulk seeding).
import { matchFilter } from 'nostr-tools/filter';
import { getEventHash, verifyEvent } from 'nostr-tools/pure';

const HEX64 = /^[0-9a-f]{64}$/;
const HEX128 = /^[0-9a-f]{128}$/;
const isInt = (v) => Number.isSafeInteger(v);

/** The event as a plain record of its seven fields (drops anything a library cached on it). */
export function plainEvent(e) {
  return { id: e.id, pubkey: e.pubkey, created_at: e.created_at, kind: e.kind, tags: e.tags, content: e.content, sig: e.sig };
}

/** Why `e` is not a well-formed event, or null. */
export function shapeProblem(e) {
  if (e === null || typeof e !== 'object' || Array.isArray(e)) return 'event is not an object';
  if (typeof e.id !== 'string' || !HEX64.test(e.id)) return 'id is not 64 lower-case hex digits';
  if (typeof e.pubkey !== 'string' || !HEX64.test(e.pubkey)) return 'pubkey is not 64 lower-case hex digits';
  if (!isInt(e.created_at) || e.created_at < 0) return 'created_at is not a whole number of seconds';
  if (!isInt(e.kind) || e.kind < 0 || e.kind > 65535) return 'kind is not a number from 0 to 65535';
  if (!Array.isArray(e.tags) || !e.tags.every((t) => Array.isArray(t) && t.every((v) => typeof v === 'string'))) {
    return 'tags is not a list of lists of text';
  }
  if (typeof e.content !== 'string') return 'content is not text';
  if (typeof e.sig !== 'string' || !HEX128.test(e.sig)) return 'sig is not 128 lower-case hex digits';
  return null;
}

/** Why `e` is not a valid signed event (shape, id, signature), or null. */
export function eventProblem(e, verify = verifyEvent) {
  const shape = shapeProblem(e);
  if (shape) return shape;
  const plain = plainEvent(e);
  if (getEventHash(plain) !== e.id) return 'event id does not match its content';
  if (!verify(plain)) return 'bad signature';
  return null;
}

const FILTER_LISTS = { ids: 'hex', authors: 'hex', kinds: 'kind' };

/** Why `f` is not a filter this relay reads, or null. */
export function filterProblem(f) {
  if (f === null || typeof f !== 'object' || Array.isArray(f)) return 'filter is not an object';
  for (const [key, value] of Object.entries(f)) {
    if (key in FILTER_LISTS) {
      if (!Array.isArray(value)) return `${key} is not a list`;
      const ok = FILTER_LISTS[key] === 'hex' ? (v) => typeof v === 'string' && HEX64.test(v) : (v) => isInt(v) && v >= 0 && v <= 65535;
      if (!value.every(ok)) return `${key} holds a value that is not ${FILTER_LISTS[key] === 'hex' ? '64 lower-case hex digits' : 'a kind'}`;
    } else if (/^#[A-Za-z]$/.test(key)) {
      if (!Array.isArray(value) || !value.every((v) => typeof v === 'string')) return `${key} is not a list of text`;
    } else if (key === 'since' || key === 'until' || key === 'limit') {
      if (!isInt(value) || value < 0) return `${key} is not a whole number`;
    } else {
      return `unknown filter field ${JSON.stringify(key)}`;
    }
  }
  return null;
}

/** NIP-01 filter match; `since` and `until` of 0 count as bounds. */
export function matches(filter, event) {
  if (!matchFilter(filter, event)) return false;
  if (filter.since !== undefined && event.created_at < filter.since) return false;
  if (filter.until !== undefined && event.created_at > filter.until) return false;
  return true;
}

export const matchesAny = (filters, event) => filters.some((f) => matches(f, event));

/** Value of the first tag `name` with a non-empty value. */
export function tagValue(event, name) {
  for (const t of event.tags) if (t[0] === name && typeof t[1] === 'string' && t[1] !== '') return t[1];
  return undefined;
}

export const tagValues = (event, name) => event.tags.filter((t) => t[0] === name && t[1]).map((t) => t[1]);
