import { renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { installFakeDirectory } from "../../test/fake-directory";
import { advanceReadCursors, readCursorsFor, reloadReadCursors } from "../chat/readCursors";
import { fetchReadCursors, putReadCursor, useReadCursorSync } from "./readCursorSync";

const KEY = "a".repeat(64);
const HOST = "acme.tavrin.test";
const URL = `https://${HOST}/directory/`;
const ctx = { directoryHttpUrl: URL, communityHost: HOST, pubkey: KEY };

beforeEach(() => reloadReadCursors());

describe("directory read cursors", () => {
  it("GET reads finite cursors; PUT sends one; both fail silently and do nothing without a key", async () => {
    const directory = installFakeDirectory();
    directory.route("GET /conversation-read", { body: { cursors: { c1: 10, c2: "x", c3: null } } });
    directory.route("PUT /conversation-read", { status: 500, body: { error: "boom" } });
    await expect(fetchReadCursors(ctx)).resolves.toEqual({ c1: 10 });
    await expect(putReadCursor(ctx, { conversationId: "c1", lastReadAt: 20 })).resolves.toBeUndefined();
    const [get, put] = directory.requests;
    expect(get).toMatchObject({ method: "GET", path: "/directory/conversation-read" });
    expect(get?.headers).toMatchObject({ "X-Community-Host": HOST, "X-Platform-Pubkey": KEY });
    expect(get?.headers.Authorization).toMatch(/^Nostr /);
    expect(put).toMatchObject({ method: "PUT", body: { conversationId: "c1", lastReadAt: 20 } });

    directory.route("GET /conversation-read", { status: 503, body: "down" });
    await expect(fetchReadCursors(ctx)).resolves.toEqual({});
    const before = directory.requests.length;
    await expect(fetchReadCursors({ ...ctx, pubkey: undefined })).resolves.toEqual({});
    await putReadCursor({ ...ctx, pubkey: "" }, { conversationId: "c1", lastReadAt: 1 });
    expect(directory.requests).toHaveLength(before);
  });

  it("the sync merges the directory's cursors forward and PUTs every local move of this member and host", async () => {
    const directory = installFakeDirectory();
    advanceReadCursors(KEY, HOST, ["c1"], 50);
    directory.route("GET /conversation-read", { body: { cursors: { c1: 40, c2: 70 } } });
    directory.route("PUT /conversation-read", { body: { ok: true } });
    const { unmount } = renderHook(() => useReadCursorSync({ directoryHttpUrl: ` ${URL} `, communityHost: HOST, pubkey: KEY.toUpperCase() }));
    await waitFor(() => expect(readCursorsFor(KEY, HOST)).toEqual({ c1: 50, c2: 70 }));

    advanceReadCursors(KEY, HOST, ["c1"], 90);
    advanceReadCursors(KEY, "other.host", ["c1"], 95);
    await waitFor(() => expect(directory.requests.filter((r) => r.method === "PUT")).toHaveLength(1));
    expect(directory.requests.at(-1)?.body).toEqual({ conversationId: "c1", lastReadAt: 90 });

    unmount();
    advanceReadCursors(KEY, HOST, ["c1"], 120);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(directory.requests.filter((r) => r.method === "PUT")).toHaveLength(1);
  });

  it("a GET that answers after the sync went away is dropped", async () => {
    const directory = installFakeDirectory();
    let answer: (reply: { body: unknown }) => void = () => {};
    directory.route("GET /conversation-read", () => new Promise((resolve) => (answer = resolve)));
    const { unmount } = renderHook(() => useReadCursorSync({ directoryHttpUrl: URL, communityHost: HOST, pubkey: KEY }));
    await waitFor(() => expect(directory.requests).toHaveLength(1));
    unmount();
    answer({ body: { cursors: { c1: 500 } } });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(readCursorsFor(KEY, HOST)).toEqual({});
  });
});
