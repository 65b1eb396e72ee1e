// Channels made while the relay was out of reach ("local" channels), kept across restarts until
// they are created on the relay, and the draft of the create-channel dialog. A local channel
// belongs to the community it was made in: it is stored with that community's origin and shown
// only there (one stored before communities were told apart shows in every community).
import { activeCommunity } from "../platform/communities";
import { isRecord } from "../platform/jsonValue";
import { readStoredJson, storeText } from "../platform/webStorage";

export const LOCAL_CHANNELS_KEY = "platform-local-channels";
export const CREATE_CHANNEL_DRAFT_KEY = "platform-create-channel-draft";

export type ChannelVisibility = "open" | "private";

/** A local channel as a sidebar entry. */
export interface LocalChannelEntry {
  /** "local-" + slug + "-" + creation time in milliseconds. */
  id: string;
  name: string;
  label: string;
  kind: "stream";
  visibility: ChannelVisibility;
  channelType: "group";
  about: string;
  subtitle?: string;
  /** Origin of the community the channel was made in. */
  hostOrigin?: string;
}

export interface CreateChannelDraft {
  name: string;
  visibility: ChannelVisibility;
}

const readStored = (key: string): unknown => readStoredJson("local", key);

/** Stores the value as JSON; a store that is missing or refuses the write throws. */
function writeStored(key: string, value: unknown): void {
  if (!storeText("local", key, JSON.stringify(value))) throw new Error("This window has no local storage to keep channels in.");
}

/** Every stored local channel of every community; unreadable content reads as none. */
function readAllLocalChannels(): LocalChannelEntry[] {
  const value = readStored(LOCAL_CHANNELS_KEY);
  if (!Array.isArray(value)) return [];
  return value.filter((entry): entry is LocalChannelEntry => isRecord(entry) && typeof entry.id === "string");
}

function writeAllLocalChannels(entries: readonly LocalChannelEntry[]): void {
  writeStored(LOCAL_CHANNELS_KEY, entries);
}

function belongsToActiveCommunity(entry: LocalChannelEntry, origin: string): boolean {
  return typeof entry.hostOrigin !== "string" || entry.hostOrigin === origin;
}

/** The active community's local channels. */
export function readLocalChannels(): LocalChannelEntry[] {
  const origin = activeCommunity().hostOrigin;
  return readAllLocalChannels().filter((entry) => belongsToActiveCommunity(entry, origin));
}

/** The slug of a channel name: trimmed, lower case, runs of blanks as one "-". */
export function localChannelSlug(name: string): string {
  return name.trim().toLowerCase().replace(/\s+/g, "-");
}

/** Makes a local channel in the active community and stores it; a blank name is refused. */
export function createLocalChannel(name: string, visibility: ChannelVisibility): LocalChannelEntry {
  const slug = localChannelSlug(name);
  if (slug === "") throw new Error("Enter a channel name.");
  const entry: LocalChannelEntry = {
    id: `local-${slug}-${Date.now()}`,
    name: slug,
    label: slug,
    kind: "stream",
    visibility,
    channelType: "group",
    about: visibility === "private" ? "Private channel" : "Open channel",
    hostOrigin: activeCommunity().hostOrigin,
  };
  writeAllLocalChannels([...readAllLocalChannels(), entry]);
  return entry;
}

export function findLocalChannel(id: string): LocalChannelEntry | undefined {
  return readLocalChannels().find((entry) => entry.id === id);
}

export interface LocalChannelChange {
  label?: string;
  subtitle?: string;
  about?: string;
}

/**
 * Renames a local channel (a blank label keeps the old one) and sets its subtitle and description
 * when given; false when the active community has no local channel with that id.
 */
export function updateLocalChannel(id: string, change: LocalChannelChange): boolean {
  const origin = activeCommunity().hostOrigin;
  const all = readAllLocalChannels();
  const index = all.findIndex((entry) => entry.id === id && belongsToActiveCommunity(entry, origin));
  const current = all[index];
  if (!current) return false;
  const label = change.label?.trim();
  const next: LocalChannelEntry = {
    ...current,
    ...(label ? { label } : {}),
    ...(change.subtitle !== undefined && { subtitle: change.subtitle.trim() }),
    ...(change.about !== undefined && { about: change.about.trim() }),
  };
  writeAllLocalChannels(all.map((entry, i) => (i === index ? next : entry)));
  return true;
}

/** The sidebar's offline entries: the active community's local channels, each id once (the demo seed is off). */
export function allSidebarSeedAndLocalEntries(): LocalChannelEntry[] {
  const seen = new Set<string>();
  return readLocalChannels().filter((entry) => {
    if (seen.has(entry.id)) return false;
    seen.add(entry.id);
    return true;
  });
}

export interface SeedVisibility {
  connected: boolean;
  seedEnabled: boolean;
  hasLiveConversations: boolean;
}

/** With the seed off: exactly while the relay is not connected and has given no channel or member. */
export function shouldShowSeedEntries({ connected, seedEnabled, hasLiveConversations }: SeedVisibility): boolean {
  return seedEnabled || (!connected && !hasLiveConversations);
}

/** The demo seed's entry with that id; the seed is off, so there is none. */
export function findSeedEntry(_id: string): LocalChannelEntry | undefined {
  return undefined;
}

export const DEFAULT_CREATE_CHANNEL_DRAFT: Readonly<CreateChannelDraft> = Object.freeze({ name: "", visibility: "open" });

/** The stored draft of the create-channel dialog; the default when absent or unreadable. */
export function readCreateChannelDraft(): CreateChannelDraft {
  const value = readStored(CREATE_CHANNEL_DRAFT_KEY);
  if (!isRecord(value)) return { ...DEFAULT_CREATE_CHANNEL_DRAFT };
  return {
    name: typeof value.name === "string" ? value.name : DEFAULT_CREATE_CHANNEL_DRAFT.name,
    visibility: value.visibility === "private" ? "private" : "open",
  };
}

export function saveCreateChannelDraft(name: string, visibility: ChannelVisibility): void {
  writeStored(CREATE_CHANNEL_DRAFT_KEY, { name, visibility });
}
