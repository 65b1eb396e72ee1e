// The read cursors kept by the community's directory, so another device of the member starts where
// this one stopped: every forward move is PUT, and the directory's cursors are merged forward once
// per mount. Both calls are best effort: a failure changes nothing and says nothing.
import { useEffect } from "react";
import * as v from "valibot";
import { directoryRequest, type DirectoryContext } from "./client";
import {
  isDirectoryMemberKey,
  isReadCursorSink,
  mergeRemoteReadCursors,
  readCursorHost,
  readCursorMemberKey,
  setReadCursorSink,
  type ReadCursorMap,
  type ReadCursorSink,
} from "../chat/readCursors";

export const CONVERSATION_READ_PATH = "/conversation-read";

const hasKey = (ctx: DirectoryContext) => typeof ctx.pubkey === "string" && ctx.pubkey.trim() !== "";

// The answer's cursors: conversation ids to finite seconds; other entries are left out, and an
// answer without such an object holds none.
const cursorsSchema = v.fallback(
  v.pipe(
    v.record(v.string(), v.unknown()),
    v.transform((cursors) => {
      const out: ReadCursorMap = {};
      for (const [id, at] of Object.entries(cursors)) if (id !== "" && typeof at === "number" && Number.isFinite(at)) out[id] = at;
      return out;
    }),
  ),
  () => ({}),
);

/** The directory's cursors: conversation id to seconds; empty without a key or on any failure. */
export async function fetchReadCursors(ctx: DirectoryContext): Promise<ReadCursorMap> {
  if (!hasKey(ctx)) return {};
  try {
    return v.parse(cursorsSchema, (await directoryRequest(ctx, CONVERSATION_READ_PATH)).cursors);
  } catch {
    return {};
  }
}

/** Tells the directory of one cursor; nothing without a key, and a failure is ignored. */
export async function putReadCursor(ctx: DirectoryContext, cursor: { conversationId: string; lastReadAt: number }): Promise<void> {
  if (!hasKey(ctx)) return;
  try {
    await directoryRequest(ctx, CONVERSATION_READ_PATH, {
      method: "PUT",
      body: { conversationId: cursor.conversationId, lastReadAt: cursor.lastReadAt },
    });
  } catch {
    // The next move of this conversation's cursor is sent again.
  }
}

export interface ReadCursorSyncInput {
  directoryHttpUrl: string | null | undefined;
  communityHost: string | null | undefined;
  pubkey: string | null | undefined;
}

/**
 * Keeps the directory's cursors and the local ones in step while mounted: needs a real key, a
 * community host and a directory URL. A change of any of them, or unmounting, unregisters the
 * sink and drops a GET still under way.
 */
export function useReadCursorSync({ directoryHttpUrl, communityHost, pubkey }: ReadCursorSyncInput): void {
  const url = (directoryHttpUrl ?? "").trim();
  const host = (communityHost ?? "").trim();
  const key = readCursorMemberKey(pubkey);
  useEffect(() => {
    if (!isDirectoryMemberKey(key) || host === "" || url === "") {
      setReadCursorSink(null);
      return;
    }
    const ctx: DirectoryContext = { directoryHttpUrl: url, communityHost: host, pubkey: key };
    const ownHost = readCursorHost(host);
    const sink: ReadCursorSink = (move) => {
      // Only moves of this member in this community reach this directory.
      if (readCursorMemberKey(move.pubkey) !== key || readCursorHost(move.communityHost) !== ownHost) return;
      void putReadCursor(ctx, { conversationId: move.conversationId, lastReadAt: move.lastReadAt });
    };
    setReadCursorSink(sink);
    let current = true;
    void fetchReadCursors(ctx).then((remote) => {
      if (current && isReadCursorSink(sink)) mergeRemoteReadCursors(key, host, remote);
    });
    return () => {
      current = false;
      if (isReadCursorSink(sink)) setReadCursorSink(null);
    };
  }, [url, host, key]);
}
