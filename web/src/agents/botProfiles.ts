// The member's own names, titles and descriptions for bots, kept on this device and laid over
// what the presenter and the directory say about each bot.
import { isAgentAliasOrMachineId } from "../chat/conversationEntry";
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

// Bot rows read the overrides on every render: parse the stored text only when it changed.
let parsed: { text: string | null; profiles: BotProfiles } | undefined;

/** Every override; unreadable or non-object content reads as none. */
export function getBotProfiles(): BotProfiles {
  const text = storedText();
  if (parsed?.text === text) return parsed.profiles;
  const value = parseJson(text);
  // No prototype, so an id such as "__proto__" or "constructor" is a plain key.
  const profiles: Record<string, BotProfile> = Object.create(null) as Record<string, BotProfile>;
  if (isRecord(value)) {
    for (const [id, profile] of Object.entries(value)) if (isRecord(profile)) profiles[id] = profileOf(profile);
  }
  parsed = { text, profiles };
  return profiles;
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
 * Stores the override of one bot (texts trimmed), keeping every other bot's. A storage that is
 * missing or refuses the write, or stored text that cannot be read, fails the save.
 */
export function saveBotProfile(id: string, profile: BotProfile): void {
  if (id.trim() === "") throw new Error("A bot profile needs the bot's id.");
  const text = storedText();
  // Text that is not a record of overrides is left for the member to recover, not written over.
  if (text !== null && !isRecord(parseJson(text))) throw new Error("The bot profiles kept on this device cannot be read, so none was saved over them.");
  const next: Record<string, BotProfile> = Object.create(null) as Record<string, BotProfile>;
  Object.assign(next, getBotProfiles());
  next[id] = profileOf(profile);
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
