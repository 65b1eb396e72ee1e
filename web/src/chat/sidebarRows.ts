// The sidebar rows the member hid on this device, and the unread total reported for push badges.
// A hidden row belongs to the community it was hidden in: two communities can have a channel of
// the same id, and hiding one must leave the other's alone. Each entry is stored with the
// community's origin; a plain id (stored before communities were told apart) counts everywhere.
import { activeCommunity } from "../platform/communities";
import { isRecord, parseJson } from "../platform/jsonValue";
import { readStoredText, writeStoredText } from "../platform/webStorage";
import { isBuiltinAgentId } from "./agentIdentity";

export const SIDEBAR_HIDDEN_KEY = "platform-sidebar-hidden";

/** A stored entry: an id of every community (older), or an id of one community. */
type HiddenRow = string | { id: string; hostOrigin: string };

function storedHiddenRows(): HiddenRow[] {
  const value: unknown = parseJson(readStoredText("local", SIDEBAR_HIDDEN_KEY));
  if (!Array.isArray(value)) return [];
  return value.filter(
    (entry): entry is HiddenRow =>
      typeof entry === "string" || (isRecord(entry) && typeof entry.id === "string" && typeof entry.hostOrigin === "string"),
  );
}

const idOf = (row: HiddenRow): string => (typeof row === "string" ? row : row.id);
const countsIn = (row: HiddenRow, origin: string): boolean => typeof row === "string" || row.hostOrigin === origin;

/** The ids hidden in the active community. */
function hiddenRowIds(): string[] {
  const origin = activeCommunity().hostOrigin;
  return storedHiddenRows()
    .filter((row) => countsIn(row, origin))
    .map(idOf);
}

/** Any id but a blank one and the built-in agent's. */
export function canHideSidebarRow(id: string): boolean {
  return id.trim() !== "" && !isBuiltinAgentId(id);
}

/** Stores the id among the active community's hidden rows; there is no way back. */
export function hideSidebarRow(id: string): void {
  if (!canHideSidebarRow(id)) return;
  const origin = activeCommunity().hostOrigin;
  const rows = storedHiddenRows();
  if (rows.some((row) => idOf(row) === id && countsIn(row, origin))) return;
  writeStoredText("local", SIDEBAR_HIDDEN_KEY, JSON.stringify([...rows, { id, hostOrigin: origin }]));
}

/** Whether the row is hidden in the active community; read from storage on every call, so every window of the device agrees. */
export function isSidebarRowHidden(id: string): boolean {
  return hiddenRowIds().includes(id);
}

/** The sum of the positive unread counts of all the lists. */
export function totalUnread(groups: readonly (readonly { unreadCount?: number | null }[])[]): number {
  let total = 0;
  for (const group of groups) {
    for (const entry of group) {
      const count = entry.unreadCount;
      if (typeof count === "number" && Number.isFinite(count) && count > 0) total += count;
    }
  }
  return total;
}
