// The member's preferences on this device: one record in local storage under "platform-settings",
// shared by the whole page through a module-level store. The page document's boot script reads the
// same record's appearance before anything else runs (index.html).
import { useCallback, useMemo } from "react";
import { isRecord, parseJson } from "./jsonValue";
import type { ComputerDeskSource } from "./serviceConfig";
import { createStore, useStoreSnapshot } from "./store";
import { readStoredTextIfReadable, storeText } from "./webStorage";

export const SETTINGS_KEY = "platform-settings";

export type ThreadLayout = "compact" | "comfortable";
export type FontSize = "smaller" | "default" | "larger";
export type ConversationDensity = "compact" | "comfortable" | "spacious";
export type LinkPreviewStyle = "compact" | "rich";
export type AppearanceScope = "device" | "community";

export interface AppearanceSettings {
  theme: string;
  colorMode: string;
  accentColor: string;
  openLinksInApp: string;
  /** "compact" or "comfortable"; another stored text stays as it is. */
  threadLayout: string;
  glassOpacity: number;
  fontSize: FontSize;
  conversationDensity: ConversationDensity;
  linkPreviewStyle: LinkPreviewStyle;
  prominentActiveTab: boolean;
  appearanceScope: AppearanceScope;
}

export interface ProfileSettings {
  displayName: string;
  title: string;
  email: string;
  statusText: string;
  presence: string;
}

export interface QuietHours {
  enabled: boolean;
  start: string;
  end: string;
}

export interface NotificationSounds {
  mention: boolean;
  dm: boolean;
  channel: boolean;
  agent: boolean;
}

export interface NotificationSettings {
  desktopEnabled: boolean;
  homeBadge: boolean;
  notifyWhileViewing: boolean;
  mutedChannelIds: string[];
  mutedBotIds: string[];
  quietHours: QuietHours;
  sounds: NotificationSounds;
}

export interface VoiceSettings {
  inputDevice: string;
  outputDevice: string;
  muteWhileViewing: boolean;
}

export interface CustomEmoji {
  shortcode: string;
  emoji: string;
}

export interface HostedCommunity {
  id: string;
  name: string;
}

export interface CommunityMemberRow {
  id: string;
  name: string;
  role: string;
  email?: string;
}

export interface AgentSetting {
  id: string;
  name: string;
  enabled: boolean;
}

export interface AppSettings {
  profile: ProfileSettings;
  appearance: AppearanceSettings;
  /** Per-community overrides: a community's `hostOrigin` to a partial appearance. */
  appearanceByHost: Record<string, Partial<AppearanceSettings>>;
  notifications: NotificationSettings;
  voice: VoiceSettings;
  customEmoji: CustomEmoji[];
  /** When the local archive was last exported (null: never). */
  localArchive: { lastExportAt: string | number | null };
  hostedCommunities: HostedCommunity[];
  communityMembers: CommunityMemberRow[];
  agents: AgentSetting[];
  mobile: { pairingCode: string };
  developerRole: string;
  computerDeskSource: ComputerDeskSource;
}

export const DEFAULT_CUSTOM_EMOJI: readonly CustomEmoji[] = Object.freeze([
  { shortcode: "ship", emoji: "🚀" },
  { shortcode: "tavrin", emoji: "✨" },
  { shortcode: "brain", emoji: "🧠" },
  { shortcode: "bot", emoji: "🤖" },
  { shortcode: "pulse", emoji: "📡" },
  { shortcode: "launch", emoji: "🎯" },
  { shortcode: "coffee", emoji: "☕" },
  { shortcode: "party", emoji: "🎉" },
]);

export const SETTINGS_SECTIONS = [
  "profile",
  "appearance",
  "notifications",
  "voice",
  "shortcuts",
  "custom-emoji",
  "local-archive",
  "channel-templates",
  "environment",
  "hosted-communities",
  "community-members",
  "plugins",
  "integrations",
  "agents",
  "compute",
  "experimental",
  "mobile",
  "tickets",
  "updates",
  "developer",
  "engines",
  "connections",
  "usage",
  "bot-preview",
  "brain",
] as const;

export type SettingsSection = (typeof SETTINGS_SECTIONS)[number];

export function isSettingsSection(value: unknown): value is SettingsSection {
  return typeof value === "string" && (SETTINGS_SECTIONS as readonly string[]).includes(value);
}

export const NOTIFICATION_SOUND_KINDS: readonly { id: keyof NotificationSounds; label: string }[] = [
  { id: "mention", label: "Mentions" },
  { id: "dm", label: "Direct messages" },
  { id: "channel", label: "Channel messages" },
  { id: "agent", label: "Agent replies" },
];

export interface ChannelTemplate {
  id: string;
  name: string;
  description: string;
  visibility: "open" | "private";
}

export const DEFAULT_CHANNEL_TEMPLATES: readonly ChannelTemplate[] = [
  {
    id: "standup",
    name: "daily-standup",
    description: "Async standup with prompts for yesterday, today, blockers.",
    visibility: "open",
  },
  {
    id: "incident",
    name: "incident-response",
    description: "Private war room for on-call and incident coordination.",
    visibility: "private",
  },
  {
    id: "launch",
    name: "launch-week",
    description: "Cross-functional launch checklist and announcements.",
    visibility: "open",
  },
];

const DEFAULT_GLASS_OPACITY = 40;
const BROWSER_DEFAULT_DEVICE = "browser-default";

const DEFAULT_APPEARANCE: AppearanceSettings = {
  theme: "kavel",
  colorMode: "system",
  accentColor: "#635ee7",
  openLinksInApp: "in-app",
  threadLayout: "comfortable",
  glassOpacity: DEFAULT_GLASS_OPACITY,
  fontSize: "default",
  conversationDensity: "comfortable",
  linkPreviewStyle: "compact",
  prominentActiveTab: false,
  appearanceScope: "device",
};

/** A fresh record of the defaults, in the stored key order. */
export function defaultSettings(): AppSettings {
  return {
    profile: { displayName: "", title: "", email: "", statusText: "", presence: "online" },
    appearance: { ...DEFAULT_APPEARANCE },
    appearanceByHost: {},
    notifications: {
      desktopEnabled: true,
      homeBadge: true,
      notifyWhileViewing: false,
      mutedChannelIds: [],
      mutedBotIds: [],
      quietHours: { enabled: false, start: "22:00", end: "08:00" },
      sounds: { mention: true, dm: true, channel: false, agent: true },
    },
    voice: { inputDevice: BROWSER_DEFAULT_DEVICE, outputDevice: BROWSER_DEFAULT_DEVICE, muteWhileViewing: true },
    customEmoji: DEFAULT_CUSTOM_EMOJI.map((e) => ({ ...e })),
    localArchive: { lastExportAt: null },
    hostedCommunities: [{ id: "tavrin", name: "Tavrin" }],
    communityMembers: [
      { id: "member-wren", name: "Wren Halloway", role: "Owner", email: "wren@tavrin.example" },
      { id: "member-oskar", name: "Oskar Lind", role: "Member", email: "oskar@tavrin.example" },
      { id: "member-ines", name: "Ines Marr", role: "Admin", email: "ines@tavrin.example" },
      { id: "bot", name: "Ostra", role: "Bot" },
    ],
    agents: [{ id: "platform-bot", name: "Ostra", enabled: true }],
    mobile: { pairingCode: "QZTV-4M8K" },
    developerRole: "builder",
    computerDeskSource: "host-pool",
  };
}

// ---- reading stored values -------------------------------------------------------------------
// A stored value of the wrong type reads as its default; keys the defaults do not know are kept.

type Json = Record<string, unknown>;

function sameType(stored: unknown, fallback: unknown): boolean {
  if (fallback === null) return stored === null || typeof stored === "string" || typeof stored === "number";
  if (Array.isArray(fallback)) return Array.isArray(stored);
  if (isRecord(fallback)) return isRecord(stored);
  return typeof stored === typeof fallback;
}

/** The default record with the stored keys laid over it, each of the default's type. */
function layOver<T extends object>(fallback: T, stored: unknown): T {
  if (!isRecord(stored)) return { ...fallback };
  const out: Json = { ...fallback, ...stored };
  for (const [key, value] of Object.entries(fallback)) {
    if (!(key in stored) || !sameType(stored[key], value)) out[key] = value;
  }
  return out as T;
}

function oneOf<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return typeof value === "string" && (allowed as readonly string[]).includes(value) ? (value as T) : fallback;
}

/** A finite number rounded and held between 30 and 90; anything else gives 40. */
export function clampGlassOpacity(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return DEFAULT_GLASS_OPACITY;
  return Math.min(90, Math.max(30, Math.round(value)));
}

/** A complete appearance record from a stored one (which may be absent or partial). */
export function normalizeAppearance(stored?: unknown): AppearanceSettings {
  const raw: Json = isRecord(stored) ? stored : {};
  const densityText =
    raw.conversationDensity !== undefined
      ? raw.conversationDensity
      : raw.threadLayout === "compact"
        ? "compact"
        : "comfortable";
  const density = oneOf(densityText, ["compact", "comfortable", "spacious"], "comfortable");
  const base = layOver(DEFAULT_APPEARANCE, raw);
  return {
    ...base,
    glassOpacity: clampGlassOpacity(raw.glassOpacity ?? DEFAULT_GLASS_OPACITY),
    fontSize: oneOf(raw.fontSize, ["smaller", "default", "larger"], "default"),
    conversationDensity: density,
    threadLayout: typeof raw.threadLayout === "string" ? raw.threadLayout : density === "compact" ? "compact" : "comfortable",
    linkPreviewStyle: oneOf(raw.linkPreviewStyle, ["compact", "rich"], "compact"),
    prominentActiveTab: raw.prominentActiveTab === true,
    appearanceScope: raw.appearanceScope === "community" ? "community" : "device",
  };
}

function stringList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];
}

/**
 * The stored record merged over the defaults: the rule of every key as loading applies it. Loading
 * resets the voice devices to the browser's own; an update keeps the devices just chosen.
 */
function completeSettings(stored: Json, resetVoiceDevices: boolean): AppSettings {
  const defaults = defaultSettings();
  const top = layOver(defaults, stored);
  const notifications = layOver(defaults.notifications, stored.notifications);
  const storedNotifications: Json = isRecord(stored.notifications) ? stored.notifications : {};
  notifications.mutedChannelIds = stringList(storedNotifications.mutedChannelIds);
  notifications.mutedBotIds = stringList(storedNotifications.mutedBotIds);
  notifications.quietHours = layOver(defaults.notifications.quietHours, storedNotifications.quietHours);
  notifications.sounds = layOver(defaults.notifications.sounds, storedNotifications.sounds);
  const voice = layOver(defaults.voice, stored.voice);
  if (resetVoiceDevices) {
    voice.inputDevice = BROWSER_DEFAULT_DEVICE;
    voice.outputDevice = BROWSER_DEFAULT_DEVICE;
  }
  return {
    ...top,
    profile: layOver(defaults.profile, stored.profile),
    appearance: normalizeAppearance(stored.appearance),
    appearanceByHost: isRecord(stored.appearanceByHost)
      ? (stored.appearanceByHost as AppSettings["appearanceByHost"])
      : {},
    notifications,
    voice,
    localArchive: layOver(defaults.localArchive, stored.localArchive),
    mobile: layOver(defaults.mobile, stored.mobile),
    computerDeskSource: stored.computerDeskSource === "local" ? "local" : "host-pool",
  };
}

// ---- the store -----------------------------------------------------------------------------

// Null when nothing is stored; undefined when there is no storage or it refuses reading: like
// unreadable text, the defaults and no write.
const readStored = (): string | null | undefined => readStoredTextIfReadable("local", SETTINGS_KEY);

/** Stores the record; a storage that is missing or refuses the write throws. */
function writeStored(settings: AppSettings): void {
  if (!storeText("local", SETTINGS_KEY, JSON.stringify(settings))) throw new Error("This window has no local storage to keep settings in.");
}

/**
 * The record as stored, merged over the defaults. Only an empty storage is written (with the
 * defaults); unreadable text stays as it is until the next update replaces it.
 */
export function loadSettings(): AppSettings {
  const text = readStored();
  if (text === null) {
    const defaults = defaultSettings();
    try {
      writeStored(defaults);
    } catch {
      // A full or refused storage does not stop the page; the next update tries again.
    }
    return defaults;
  }
  const parsed = parseJson(text);
  return isRecord(parsed) ? completeSettings(parsed, true) : defaultSettings();
}

const settingsStore = createStore<AppSettings>(loadSettings);

/** The current settings (loaded on first use, then cached). */
export function getSettings(): AppSettings {
  return settingsStore.get();
}

/**
 * Writes, caches and announces a whole record. A write the storage refuses (full, refused, or no
 * storage at all) throws its error and changes nothing: the page goes on with the record as
 * stored, so no control shows a choice that a reload would lose.
 */
export function saveSettings(settings: AppSettings): void {
  writeStored(settings);
  settingsStore.set(settings);
}

/**
 * The current record with the given top-level keys replaced (a nested record is replaced whole),
 * then completed as loading completes a stored record, so no reader meets a missing key; the voice
 * devices given are kept. Saved, announced and returned; a refused write throws and leaves the
 * current record (see `saveSettings`).
 */
export function updateSettings(partial: Partial<AppSettings>): AppSettings {
  const next = completeSettings({ ...getSettings(), ...partial }, false);
  saveSettings(next);
  return next;
}

export function subscribeSettings(listener: () => void): () => void {
  return settingsStore.subscribe(listener);
}

/** Forgets the cached record, as a reload of the page would (tests). */
export function resetSettingsCache(): void {
  settingsStore.reset();
}

const settingsText = () => JSON.stringify(getSettings());

/** The current settings as a fresh copy; the view renders again when the stored record changes. */
export function useSettings(): AppSettings {
  const text = useStoreSnapshot(settingsStore, settingsText);
  return useMemo(() => JSON.parse(text) as AppSettings, [text]);
}

export type SettingsChange = Partial<AppSettings> | ((current: AppSettings) => Partial<AppSettings>);

/** A stable function that applies a partial record (or one computed from the current record). */
export function useUpdateSettings(): (change: SettingsChange) => AppSettings {
  return useCallback((change: SettingsChange) => {
    const current = getSettings();
    const partial = typeof change === "function" ? change(current) : change;
    return updateSettings({ ...current, ...partial });
  }, []);
}

/** The appearance in force: with the community scope, the community's own entry laid over. */
export function effectiveAppearance(settings: AppSettings, activeHostOrigin?: string | null): AppearanceSettings {
  const device = settings.appearance;
  if (device.appearanceScope !== "community" || !activeHostOrigin) return device;
  const entry = settings.appearanceByHost[activeHostOrigin];
  if (!isRecord(entry)) return device;
  return normalizeAppearance({ ...device, ...entry });
}
