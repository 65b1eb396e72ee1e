// How far the member has read each conversation: per member key and community host, the creation
// time (seconds) of the newest message seen, kept in local storage. Cursors only ever move
// forward; a directory sink (registered by the directory sync) hears of every move of a member
// who has a real key.
import { useMemo, useSyncExternalStore } from "react";
import { isRecord } from "../platform/jsonValue";
import { readStoredJson, writeStoredText } from "../platform/webStorage";

export const READ_CURSORS_KEY = "platform-conversation-last-read";
export const ANONYMOUS_MEMBER_KEY = "_anon";

/** Conversation id to the last read time in seconds. */
export type ReadCursorMap = Record<string, number>;
/** Member key to community host to conversation cursors. */
type StoredCursors = Record<string, Record<string, ReadCursorMap>>;

/** One forward move, as the directory is told of it. */
export interface ReadCursorMove {
  communityHost: string;
  pubkey: string;
  conversationId: string;
  lastReadAt: number;
}

export type ReadCursorSink = (move: ReadCursorMove) => void;

const HEX64 = /^[0-9a-f]{64}$/;

/** Trimmed and in lower case; "_anon" without a key. */
export function readCursorMemberKey(pubkey: string | null | undefined): string {
  const key = (pubkey ?? "").trim().toLowerCase();
  return key === "" ? ANONYMOUS_MEMBER_KEY : key;
}

/** Trimmed, in lower case, without a trailing ".". */
export function readCursorHost(host: string | null | undefined): string {
  const text = (host ?? "").trim().toLowerCase();
  return text.endsWith(".") ? text.slice(0, -1) : text;
}

/** A member key that can be named to the directory: 64 lower-case hexadecimal digits. */
export function isDirectoryMemberKey(key: string): boolean {
  return HEX64.test(key);
}

/** How far past now a read time may be, in seconds: a message dated later cannot move a cursor past it. */
export const READ_AHEAD_LIMIT_S = 300;

/** The latest read time that may be stored or shown now: now plus five minutes, in seconds. */
export function readCursorBound(nowMs: number = Date.now()): number {
  return Math.floor(nowMs / 1000) + READ_AHEAD_LIMIT_S;
}

const clampedToBound = (cursors: ReadCursorMap, bound: number): ReadCursorMap => {
  let out: ReadCursorMap | undefined;
  for (const [id, at] of Object.entries(cursors)) {
    if (at <= bound) continue;
    out ??= { ...cursors };
    out[id] = bound;
  }
  return out ?? cursors;
};

// Messages dated past the bound that the member has seen on screen: they count as read, though
// no cursor may reach them. Ids of relay events, for this page's lifetime; the oldest is
// forgotten past the limit.
const READ_AHEAD_MESSAGES_LIMIT = 1_000;
const readAheadMessages = new Set<string>();

/** Marks messages dated past the bound as read; tells the cursor readers when one is new. */
export function markReadAheadMessages(ids: readonly string[]): void {
  let added = false;
  for (const id of ids) {
    if (id === "" || readAheadMessages.has(id)) continue;
    readAheadMessages.add(id);
    added = true;
    if (readAheadMessages.size > READ_AHEAD_MESSAGES_LIMIT) readAheadMessages.delete(readAheadMessages.values().next().value as string);
  }
  if (!added) return;
  version += 1;
  for (const listener of [...listeners]) listener();
}

/**
 * The newest finite creation time of the messages within the bound, and the ids of those dated
 * past it.
 */
export function splitAtReadBound(messages: readonly { id: string; createdAt: number }[], bound: number): { newest: number | undefined; ahead: string[] } {
  let newest: number | undefined;
  const ahead: string[] = [];
  for (const { id, createdAt } of messages) {
    if (!Number.isFinite(createdAt)) continue;
    if (createdAt > bound) ahead.push(id);
    else if (newest === undefined || createdAt > newest) newest = createdAt;
  }
  return { newest, ahead };
}

/** Whether a message dated past the bound has been seen on screen. */
export function isReadAheadMessage(id: string): boolean {
  return readAheadMessages.has(id);
}

const isCursorMap = (value: unknown): value is ReadCursorMap =>
  isRecord(value) && Object.values(value).every((time) => typeof time === "number" && Number.isFinite(time));

/**
 * What storage holds, keeping per member only an object none of whose direct values is a number
 * (an older flat layout is dropped), and in it only hosts whose value maps ids to finite numbers.
 * A cursor past the bound (stored before there was one) is brought back to it, and storage is
 * mended at once: left there, it would hide every later message of its conversation.
 */
function readStored(nowMs: number = Date.now()): StoredCursors {
  const parsed = readStoredJson("local", READ_CURSORS_KEY);
  const out: StoredCursors = Object.create(null) as StoredCursors;
  if (!isRecord(parsed)) return out;
  const bound = readCursorBound(nowMs);
  let mended = false;
  for (const [member, hosts] of Object.entries(parsed)) {
    if (!isRecord(hosts) || Object.values(hosts).some((value) => typeof value === "number")) continue;
    const kept: Record<string, ReadCursorMap> = Object.create(null) as Record<string, ReadCursorMap>;
    for (const [host, cursors] of Object.entries(hosts)) {
      if (!isCursorMap(cursors)) continue;
      const clamped = clampedToBound(cursors, bound);
      if (clamped !== cursors) mended = true;
      kept[host] = { ...clamped };
    }
    out[member] = kept;
  }
  if (mended) writeStoredText("local", READ_CURSORS_KEY, JSON.stringify(out));
  return out;
}

// The loaded value stays in memory until the next write; every write bumps the version.
let cache: StoredCursors | undefined;
let version = 0;
const listeners = new Set<() => void>();
let sink: ReadCursorSink | null = null;

function stored(): StoredCursors {
  cache ??= readStored();
  return cache;
}

function write(next: StoredCursors): void {
  cache = next;
  writeStoredText("local", READ_CURSORS_KEY, JSON.stringify(next));
  version += 1;
  for (const listener of [...listeners]) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** A copy of the cursors of one member in one community. */
export function readCursorsFor(memberKey: string | null | undefined, host: string | null | undefined): ReadCursorMap {
  const cursors = stored()[readCursorMemberKey(memberKey)]?.[readCursorHost(host)];
  return cursors ? { ...cursors } : {};
}

/** The storage version: grows with every write. */
export function readCursorsVersion(): number {
  return version;
}

/** Forgets the value held in memory (tests; another window's write). */
export function reloadReadCursors(): void {
  cache = undefined;
  version += 1;
  for (const listener of [...listeners]) listener();
}

/** Registers the one directory sink (null unregisters); a later registration replaces the earlier. */
export function setReadCursorSink(next: ReadCursorSink | null): void {
  sink = next;
}

/** The sink, when `candidate` is still the registered one: a replaced sink stays silent. */
export function isReadCursorSink(candidate: ReadCursorSink): boolean {
  return sink === candidate;
}

/**
 * Moves each conversation's cursor forward to `seconds`, but never past the bound (now plus five
 * minutes); a cursor at or past that time stays. One write for the whole call, and none when
 * nothing moved. Without a host, or with a time that is not finite, nothing happens.
 */
export function advanceReadCursors(
  memberKey: string | null | undefined,
  host: string | null | undefined,
  conversationIds: readonly (string | null | undefined)[],
  time: number,
  nowMs: number = Date.now(),
): void {
  const communityHost = readCursorHost(host);
  if (communityHost === "" || !Number.isFinite(time)) return;
  const bound = readCursorBound(nowMs);
  const seconds = Math.min(time, bound);
  const member = readCursorMemberKey(memberKey);
  const current = stored()[member]?.[communityHost] ?? {};
  const moved: string[] = [];
  for (const id of conversationIds) {
    if (!id || moved.includes(id)) continue;
    const at = current[id];
    if (at === undefined || at < seconds) moved.push(id);
  }
  if (moved.length === 0) return;
  const cursors = { ...current };
  for (const id of moved) cursors[id] = seconds;
  writeCursors(member, communityHost, cursors);
  const target = sink;
  if (target && isDirectoryMemberKey(member)) {
    for (const conversationId of moved) target({ communityHost, pubkey: member, conversationId, lastReadAt: seconds });
  }
}

function writeCursors(member: string, host: string, cursors: ReadCursorMap): void {
  const all = stored();
  const next: StoredCursors = Object.assign(Object.create(null) as StoredCursors, all);
  next[member] = Object.assign(Object.create(null) as Record<string, ReadCursorMap>, all[member], { [host]: cursors });
  write(next);
}

/**
 * Takes the directory's cursors where they are ahead of the local ones (only for a member with a
 * real key); one write when anything moved. The directory is not told again.
 */
export function mergeRemoteReadCursors(
  pubkey: string | null | undefined,
  host: string | null | undefined,
  remote: Record<string, unknown>,
  nowMs: number = Date.now(),
): void {
  const member = readCursorMemberKey(pubkey);
  const communityHost = readCursorHost(host);
  if (!isDirectoryMemberKey(member) || communityHost === "") return;
  const bound = readCursorBound(nowMs);
  const current = stored()[member]?.[communityHost] ?? {};
  let cursors: ReadCursorMap | undefined;
  for (const [id, time] of Object.entries(remote)) {
    if (id === "" || typeof time !== "number" || !Number.isFinite(time)) continue;
    // A cursor the directory holds past the bound is taken as the bound.
    const at = Math.min(time, bound);
    const known = current[id];
    if (known !== undefined && known >= at) continue;
    cursors ??= { ...current };
    cursors[id] = at;
  }
  if (cursors) writeCursors(member, communityHost, cursors);
}

function documentVisible(): boolean {
  return typeof document === "undefined" || document.visibilityState !== "hidden";
}

function subscribeVisibility(listener: () => void): () => void {
  if (typeof document === "undefined") return () => {};
  document.addEventListener("visibilitychange", listener);
  return () => document.removeEventListener("visibilitychange", listener);
}

export interface ReadCursorsView {
  /** Conversation id to seconds (a copy). */
  lastReadMap: ReadCursorMap;
  /** The document is visible (true where there is no document). */
  documentVisible: boolean;
}

/** The member's cursors in one community and the document's visibility, kept current. */
export function useReadCursors(memberKey: string | null | undefined, host: string | null | undefined): ReadCursorsView {
  const seen = useSyncExternalStore(subscribe, readCursorsVersion, readCursorsVersion);
  const visible = useSyncExternalStore(subscribeVisibility, documentVisible, () => true);
  // One copy per write, member and host: a render with nothing new keeps the same map.
  return useMemo(() => {
    void seen;
    return { lastReadMap: readCursorsFor(memberKey, host), documentVisible: visible };
  }, [memberKey, host, seen, visible]);
}
