// The sidebar rows the member hid on this device, and the unread total reported for push badges.
import { parseJson } from "../platform/jsonValue";
import { readStoredText, writeStoredText } from "../platform/webStorage";
import { isBuiltinAgentId } from "../shell/agentIdentity";

export const SIDEBAR_HIDDEN_KEY = "platform-sidebar-hidden";

function hiddenRowIds(): string[] {
  const value: unknown = parseJson(readStoredText("local", SIDEBAR_HIDDEN_KEY));
  if (!Array.isArray(value)) return [];
  return value.filter((entry): entry is string => typeof entry === "string");
}

/** Any id but a blank one and the built-in agent's. */
export function canHideSidebarRow(id: string): boolean {
  return id.trim() !== "" && !isBuiltinAgentId(id);
}

/** Stores the id among the hidden rows; there is no way back. */
export function hideSidebarRow(id: string): void {
  if (!canHideSidebarRow(id)) return;
  const ids = hiddenRowIds();
  if (ids.includes(id)) return;
  writeStoredText("local", SIDEBAR_HIDDEN_KEY, JSON.stringify([...new Set([...ids, id])]));
}

/** Read from storage on every call, so every window of the device agrees. */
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
