import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  READ_CURSORS_KEY,
  advanceReadCursors,
  mergeRemoteReadCursors,
  readCursorsFor,
  readCursorsVersion,
  reloadReadCursors,
  setReadCursorSink,
} from "./readCursors";

const KEY = "a".repeat(64);
const HOST = "acme.example.com";

beforeEach(() => reloadReadCursors());
afterEach(() => setReadCursorSink(null));

const stored = () => JSON.parse(localStorage.getItem(READ_CURSORS_KEY) ?? "null") as unknown;

describe("read cursors", () => {
  it("keep only well-formed members and hosts from storage", () => {
    localStorage.setItem(
      READ_CURSORS_KEY,
      JSON.stringify({
        [KEY]: { [HOST]: { c1: 10 }, "bad.host": { c1: "10" }, "odd.host": [] },
        flat: { c1: 10 },
        listed: [1],
      }),
    );
    reloadReadCursors();
    expect(readCursorsFor(` ${KEY.toUpperCase()} `, `${HOST.toUpperCase()}.`)).toEqual({ c1: 10 });
    expect(readCursorsFor(KEY, "bad.host")).toEqual({});
    // A member whose own values are numbers is an older flat layout: dropped whole.
    expect(readCursorsFor("flat", "c1")).toEqual({});
    localStorage.setItem(READ_CURSORS_KEY, "not json");
    reloadReadCursors();
    expect(readCursorsFor(KEY, HOST)).toEqual({});
  });

  it("move forward only, in one write, telling the sink of each move of a real key", () => {
    const sink = vi.fn();
    setReadCursorSink(sink);
    advanceReadCursors(KEY, HOST, ["c1", "c2", "", "c1"], 100);
    expect(readCursorsFor(KEY, HOST)).toEqual({ c1: 100, c2: 100 });
    expect(sink.mock.calls.map(([move]) => move)).toEqual([
      { communityHost: HOST, pubkey: KEY, conversationId: "c1", lastReadAt: 100 },
      { communityHost: HOST, pubkey: KEY, conversationId: "c2", lastReadAt: 100 },
    ]);

    const version = readCursorsVersion();
    sink.mockClear();
    advanceReadCursors(KEY, HOST, ["c1"], 90);
    advanceReadCursors(KEY, HOST, ["c1"], 100);
    advanceReadCursors(KEY, HOST, ["c1"], Number.NaN);
    advanceReadCursors(KEY, " ", ["c1"], 200);
    expect(readCursorsVersion()).toBe(version);
    expect(sink).not.toHaveBeenCalled();
    expect(readCursorsFor(KEY, HOST)).toEqual({ c1: 100, c2: 100 });
  });

  it("of a member without a key are kept under \"_anon\" and never reach the directory", () => {
    const sink = vi.fn();
    setReadCursorSink(sink);
    advanceReadCursors(null, HOST, ["c1"], 5);
    expect(stored()).toEqual({ _anon: { [HOST]: { c1: 5 } } });
    expect(sink).not.toHaveBeenCalled();
  });

  it("take the directory's cursors only where they are ahead", () => {
    advanceReadCursors(KEY, HOST, ["c1", "c2"], 100);
    const version = readCursorsVersion();
    mergeRemoteReadCursors(KEY, HOST, { c1: 50, c2: 100 });
    expect(readCursorsVersion()).toBe(version);
    mergeRemoteReadCursors(KEY, HOST, { c1: 150, c3: 20, c4: "x", "": 9 });
    expect(readCursorsFor(KEY, HOST)).toEqual({ c1: 150, c2: 100, c3: 20 });
    mergeRemoteReadCursors("_anon", HOST, { c1: 500 });
    expect(readCursorsFor("_anon", HOST)).toEqual({});
  });
});
