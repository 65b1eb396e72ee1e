// What the Ctrl+K palette offers: the sidebar's conversations, filtered by a query and grouped by
// kind, and the last conversations jumped to on this device, per community: a recent is stored
// with the origin of the community it was chosen in and read only there (one stored before
// communities were told apart counts in every community).
import type { ConversationEntry } from "../../chat/conversationEntry";
import { activeCommunity } from "../../platform/communities";
import { isRecord, parseJson } from "../../platform/jsonValue";
import { readStoredText, writeStoredText } from "../../platform/webStorage";

export type PaletteItemType = "channel" | "person" | "bot";

export interface PaletteItem {
  id: string;
  type: PaletteItemType;
  label: string;
  subtitle?: string;
  /** The sidebar entry the item leads to. */
  channelId: string;
}

export interface PaletteGroup {
  type: PaletteItemType;
  title: string;
  items: PaletteItem[];
}

export const PALETTE_RESULT_LIMIT = 20;
export const PALETTE_RECENTS_KEY = "tavrin-command-palette-recents";
export const PALETTE_RECENTS_MAX = 8;

const TYPE_OF_KIND = { stream: "channel", person: "person", bot: "bot" } as const satisfies Record<ConversationEntry["kind"], PaletteItemType>;
const GROUP_ORDER: readonly { type: PaletteItemType; title: string }[] = [
  { type: "channel", title: "Channels" },
  { type: "person", title: "People" },
  { type: "bot", title: "Bots" },
];

export function paletteEntries(entries: readonly ConversationEntry[]): PaletteItem[] {
  return entries.map((entry) => {
    const item: PaletteItem = {
      id: `entry-${entry.id}`,
      type: TYPE_OF_KIND[entry.kind],
      label: entry.kind === "stream" ? `#${entry.label}` : entry.label,
      channelId: entry.id,
    };
    const subtitle = entry.about ?? entry.subtitle;
    if (subtitle !== undefined) item.subtitle = subtitle;
    return item;
  });
}

/** The items whose label or subtitle contains the query (trimmed, any case), the first 20 in order. */
export function filterPaletteEntries(items: readonly PaletteItem[], query: string): PaletteItem[] {
  const needle = query.trim().toLowerCase();
  const matches: PaletteItem[] = [];
  for (const item of items) {
    if (matches.length === PALETTE_RESULT_LIMIT) break;
    if (item.label.toLowerCase().includes(needle) || (item.subtitle ?? "").toLowerCase().includes(needle)) matches.push(item);
  }
  return matches;
}

/** Channels, then people, then bots; empty groups are left out. */
export function groupPaletteEntries(items: readonly PaletteItem[]): PaletteGroup[] {
  return GROUP_ORDER.map(({ type, title }) => ({ type, title, items: items.filter((item) => item.type === type) })).filter(
    (group) => group.items.length > 0,
  );
}

/** A recent as stored: the item and, unless stored before communities were told apart, its community. */
interface StoredRecent {
  item: PaletteItem;
  hostOrigin?: string;
}

function readItem(value: unknown): StoredRecent | null {
  if (!isRecord(value)) return null;
  const { id, type, label, subtitle, channelId, hostOrigin } = value;
  if (typeof id !== "string" || typeof label !== "string" || typeof channelId !== "string") return null;
  if (type !== "channel" && type !== "person" && type !== "bot") return null;
  const item: PaletteItem = { id, type, label, channelId };
  if (typeof subtitle === "string") item.subtitle = subtitle;
  return typeof hostOrigin === "string" ? { item, hostOrigin } : { item };
}

function storedRecents(): StoredRecent[] {
  const value: unknown = parseJson(readStoredText("local", PALETTE_RECENTS_KEY));
  if (!Array.isArray(value)) return [];
  return value.map(readItem).filter((recent): recent is StoredRecent => recent !== null);
}

const countsIn = (recent: StoredRecent, origin: string): boolean => recent.hostOrigin === undefined || recent.hostOrigin === origin;
const stored = ({ item, hostOrigin }: StoredRecent) => (hostOrigin === undefined ? item : { ...item, hostOrigin });

/**
 * What a community sees of the stored recents (`seen`): its own and the older ones, each id once
 * (the newest), at most 8; and the stored list without this community's own entries that are not
 * seen (`kept`: repeats, or past the 8th).
 */
function recentsIn(all: readonly StoredRecent[], origin: string): { seen: PaletteItem[]; kept: StoredRecent[] } {
  const seen: PaletteItem[] = [];
  const ids = new Set<string>();
  const kept: StoredRecent[] = [];
  for (const recent of all) {
    if (!countsIn(recent, origin)) {
      kept.push(recent);
      continue;
    }
    const shown = seen.length < PALETTE_RECENTS_MAX && !ids.has(recent.item.id);
    if (shown) {
      ids.add(recent.item.id);
      seen.push(recent.item);
    }
    // Older entries are every community's: only this community's own are dropped.
    if (shown || recent.hostOrigin === undefined) kept.push(recent);
  }
  return { seen, kept };
}

/** The active community's stored recents, newest first; an unreadable value is an empty list. */
export function readPaletteRecents(): PaletteItem[] {
  return recentsIn(storedRecents(), activeCommunity().hostOrigin).seen;
}

/**
 * Puts the item first among the active community's recents, without a second copy of it, and
 * keeps that community's newest 8; other communities' recents stay as they are.
 */
export function rememberPaletteRecent(item: PaletteItem): PaletteItem[] {
  const origin = activeCommunity().hostOrigin;
  const { seen, kept } = recentsIn([{ item, hostOrigin: origin }, ...storedRecents()], origin);
  writeStoredText("local", PALETTE_RECENTS_KEY, JSON.stringify(kept.map(stored)));
  return seen;
}

/**
 * The recents this community can open. The list is kept per device, so it also holds other
 * communities' conversations: only those among the current items are offered, under the current
 * item's label, type and subtitle.
 */
export function visibleRecents(recents: readonly PaletteItem[], items: readonly PaletteItem[]): PaletteItem[] {
  const byChannel = new Map(items.map((item) => [item.channelId, item]));
  const shown: PaletteItem[] = [];
  const seen = new Set<string>();
  for (const recent of recents) {
    const current = byChannel.get(recent.channelId);
    if (!current || seen.has(current.id)) continue;
    seen.add(current.id);
    shown.push(current);
  }
  return shown;
}

/** Mac, iPod, iPhone or iPad. */
export function isApplePlatform(platform: string = typeof navigator === "undefined" ? "" : navigator.platform): boolean {
  return /Mac|iPod|iPhone|iPad/.test(platform);
}

/** Ctrl+K or Cmd+K, the letter in either case, Shift held or not. */
export function isPaletteShortcut(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey">): boolean {
  return (event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "k";
}
