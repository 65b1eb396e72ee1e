// Threads (replies show in their thread, not in the main list) and the first-load rule of the skeleton.
import type { ChatRow } from "../../chat/chatRows";

type ThreadRow = Pick<ChatRow, "id" | "rootId">;

export const rootOfRow = (row: ThreadRow) => (row.rootId && row.rootId.trim() !== "" ? row.rootId : row.id);

/** A row that answers inside another row's thread. */
export function isReplyRow(row: ThreadRow): boolean {
  return typeof row.rootId === "string" && row.rootId.trim() !== "" && row.rootId !== row.id;
}

/** How many rows answer in the thread of `root`. */
export function threadReplyCount(rows: readonly ThreadRow[], root: string): number {
  let count = 0;
  for (const row of rows) if (row.rootId === root && row.id !== root) count += 1;
  return count;
}

/** Reply counts of every thread root in one pass. */
export function threadReplyCounts(rows: readonly ThreadRow[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const row of rows) if (isReplyRow(row)) counts.set(row.rootId as string, (counts.get(row.rootId as string) ?? 0) + 1);
  return counts;
}

/**
 * The open thread (its root and replies), or, without one, the main list: every row that is no
 * reply, and the replies whose root is not among the rows. A root that is not loaded (or never
 * existed: anyone can name one) cannot hide a message; such a reply shows where it came.
 */
export function rowsForThread<R extends ThreadRow>(rows: readonly R[], openRoot: string | null | undefined): R[] {
  if (openRoot) return rows.filter((row) => row.id === openRoot || row.rootId === openRoot);
  const ids = new Set<string>();
  for (const row of rows) ids.add(row.id);
  return rows.filter((row) => !isReplyRow(row) || !ids.has(row.rootId as string));
}

const shownOnce = new Set<string>();

/** Whether a view shows the loading skeleton: only while it loads for the first time in the page's life. */
export function showFirstLoadSkeleton({ viewKey, loading, hasRows }: { viewKey: string; loading: boolean; hasRows: boolean }): boolean {
  if (hasRows) {
    shownOnce.add(viewKey);
    return false;
  }
  return loading && !shownOnce.has(viewKey);
}
