// The member's own names, titles and descriptions for bots, kept on this device and laid over
// what the presenter and the directory say about each bot. Overrides belong to one community
// ("<host>::<bot id>", the host of the active community): bot ids repeat across communities, and
// a rename made in one must neither show in nor be shared with another. An entry stored under the
// bare bot id (before overrides were kept per community) still counts in every community.
import { isAgentAliasOrMachineId } from "./conversationEntry";
import { activeCommunity } from "../platform/communities";
import { isRecord, parseJson } from "../platform/jsonValue";
import { readStoredText, storeText } from "../platform/webStorage";
import { knownBotDisplayName } from "./botNames";

export const BOT_PROFILES_KEY = "platform-bot-profiles";

/** An override: each text trimmed; an absent or empty one leaves the bot's own. */
export interface BotProfile {
  name?: string;
  title?: string;
  description?: string;
}

/** Bot id to its override. */
export type BotProfiles = Readonly<Record<string, BotProfile>>;

/** The entry fields an override touches. */
export interface BotProfileTarget {
  id: string;
  name: string;
  label: string;
  subtitle?: string;
  about?: string;
}

const FIELDS = ["name", "title", "description"] as const;

const storedText = (): string | null => readStoredText("local", BOT_PROFILES_KEY);

function profileOf(value: unknown): BotProfile {
  const profile: BotProfile = {};
  if (!isRecord(value)) return profile;
  for (const field of FIELDS) {
    const text = value[field];
    if (typeof text === "string") profile[field] = text.trim();
  }
  return profile;
}

/** The key of a bot's override in a community. */
export function botProfileKey(host: string, id: string): string {
  return `${host.trim().toLowerCase()}::${id}`;
}

const SCOPE_MARK = "::";

function activeHost(): string {
  return activeCommunity().host.trim().toLowerCase();
}

function emptyProfiles(): Record<string, BotProfile> {
  // No prototype, so an id such as "__proto__" or "constructor" is a plain key.
  return Object.create(null) as Record<string, BotProfile>;
}

interface ParsedProfiles {
  text: string | null;
  host: string;
  /** What counts in the community: older bare entries, then its own over them. */
  effective: BotProfiles;
  /** Only the overrides made in the community. */
  own: BotProfiles;
}

// Bot rows read the overrides on every render: parse the stored text only when it (or the active
// community) changed.
let parsed: ParsedProfiles | undefined;

function readProfiles(): ParsedProfiles {
  const text = storedText();
  const host = activeHost();
  if (parsed?.text === text && parsed.host === host) return parsed;
  const value = parseJson(text);
  const effective = emptyProfiles();
  const own = emptyProfiles();
  const prefix = botProfileKey(host, "");
  if (isRecord(value)) {
    for (const [key, profile] of Object.entries(value)) {
      if (!isRecord(profile) || key.includes(SCOPE_MARK)) continue;
      effective[key] = profileOf(profile);
    }
    for (const [key, profile] of Object.entries(value)) {
      if (!isRecord(profile) || !key.startsWith(prefix) || key.length === prefix.length) continue;
      const id = key.slice(prefix.length);
      effective[id] = own[id] = profileOf(profile);
    }
  }
  parsed = { text, host, effective, own };
  return parsed;
}

/** Every override that counts in the active community, by bot id; unreadable or non-object content reads as none. */
export function getBotProfiles(): BotProfiles {
  return readProfiles().effective;
}

/** The overrides the member made in the active community itself (not the older ones kept for every community). */
export function ownBotProfiles(): BotProfiles {
  return readProfiles().own;
}

export function getBotProfile(id: string): BotProfile | undefined {
  return getBotProfiles()[id];
}

function nonEmpty(text: string | undefined): string | undefined {
  const trimmed = text?.trim();
  return trimmed ? trimmed : undefined;
}

/** Name, title and description: the override's where it has one, else the fallback's. */
export function botProfileFor(id: string, fallback: BotProfile): Required<BotProfile> {
  const override = getBotProfile(id);
  return {
    name: nonEmpty(override?.name) ?? fallback.name ?? "",
    title: nonEmpty(override?.title) ?? fallback.title ?? "",
    description: nonEmpty(override?.description) ?? fallback.description ?? "",
  };
}

/**
 * Stores the override of one bot in the active community (texts trimmed), keeping every other
 * override. A storage that is missing or refuses the write, or stored text that cannot be read,
 * fails the save.
 */
export function saveBotProfile(id: string, profile: BotProfile): void {
  if (id.trim() === "") throw new Error("A bot profile needs the bot's id.");
  const text = storedText();
  // Text that is not a record of overrides is left for the member to recover, not written over.
  const stored = parseJson(text);
  if (text !== null && !isRecord(stored)) throw new Error("The bot profiles kept on this device cannot be read, so none was saved over them.");
  const next = emptyProfiles();
  if (isRecord(stored)) for (const [key, value] of Object.entries(stored)) if (isRecord(value)) next[key] = profileOf(value);
  next[botProfileKey(activeHost(), id)] = profileOf(profile);
  if (!storeText("local", BOT_PROFILES_KEY, JSON.stringify(next))) throw new Error("This window has no local storage to keep bot profiles in.");
}

/**
 * The entry as the member named it: the override's name when it is a real name, else the name the
 * community shared for the bot, else the override's name as it is, else the entry's label; the
 * override's title and description replace the subtitle and about.
 */
export function applyBotProfile<E extends BotProfileTarget>(entry: E): E {
  const override = getBotProfile(entry.id);
  const ownName = nonEmpty(override?.name);
  const shared = knownBotDisplayName(entry.id, entry.name, entry.label);
  let label = entry.label;
  if (ownName !== undefined && !isAgentAliasOrMachineId(ownName)) label = ownName;
  else if (shared !== undefined && !isAgentAliasOrMachineId(shared)) label = shared;
  else if (ownName !== undefined) label = ownName;
  const title = nonEmpty(override?.title);
  const description = nonEmpty(override?.description);
  return {
    ...entry,
    label,
    ...(title !== undefined && { subtitle: title }),
    ...(description !== undefined && { about: description }),
  };
}
