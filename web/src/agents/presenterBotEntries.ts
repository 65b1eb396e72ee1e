// Bot entries of the sidebar made from the presenter's bots, and the names such bots are shown by.
import { slugifyBotName, type ConversationEntry } from "../chat/conversationEntry";
import { BUILTIN_AGENT_ID, LEGACY_GROK_BOT_ID, LEGACY_SEED_BOT_ID } from "../chat/agentIdentity";
import { parseAgentRequest } from "./agentRequests";
import { applyBotProfile } from "../chat/botProfiles";
import { sortBotEntries } from "../chat/sidebarEntries";

/** A presenter bot, by the fields read here. */
export interface PresenterBotFields {
  id: string;
  name: string;
  title?: string;
  description?: string;
}

/** The built-in agent has its own entry; the presenter's copies of it are left out. */
const BUILTIN_BOT_IDS = new Set([BUILTIN_AGENT_ID, LEGACY_GROK_BOT_ID, LEGACY_SEED_BOT_ID]);

function isBuiltinBotId(id: string): boolean {
  return BUILTIN_BOT_IDS.has(id.trim().toLowerCase());
}

/** The name of an agent: the name read from its name text ("Scout — finds leads" is Scout), else the trimmed text, else "Agent". */
export function agentNameOf(name: string | null | undefined): string {
  const text = (name ?? "").trim();
  return parseAgentRequest(text).name || text || "Agent";
}

/** Trimmed, lower case, runs of blanks as "-"; "bot" when empty. */
export function botSlugFromName(name: string): string {
  const slug = name.trim().toLowerCase().replace(/\s+/g, "-");
  return slug === "" ? "bot" : slug;
}

/** The description when it says more than the name; else what the name text itself describes. */
export function agentDescriptionOf(name: string | null | undefined, description: string | null | undefined): string {
  const text = (description ?? "").trim();
  const whole = (name ?? "").trim();
  const parsed = parseAgentRequest(whole);
  if (text !== "" && text !== whole && text !== parsed.name) return text;
  return parsed.description ?? text;
}

/** Every presenter bot but the built-in agent, as a bot entry with the member's overrides laid over. */
export function presenterBotsToEntries(bots: readonly PresenterBotFields[]): ConversationEntry[] {
  return bots
    .filter((bot) => !isBuiltinBotId(bot.id))
    .map((bot) => {
      const label = agentNameOf(bot.name);
      const about = agentDescriptionOf(bot.name, bot.description);
      return applyBotProfile<ConversationEntry>({
        id: bot.id,
        name: botSlugFromName(label),
        label,
        kind: "bot",
        subtitle: (bot.title ?? "").trim() || "Agent",
        ...(about !== "" && { about }),
        visibility: "private",
      });
    });
}

/** The given bot entries and the presenter's bots not among them, the built-in agent first. */
export function mergeBotEntries(entries: readonly ConversationEntry[], bots: readonly PresenterBotFields[]): ConversationEntry[] {
  const ids = new Set(entries.map((entry) => entry.id));
  return sortBotEntries([...entries, ...presenterBotsToEntries(bots).filter((entry) => !ids.has(entry.id))]);
}

/** The id of one of the presenter's own bots (never the built-in agent's). */
export function isPresenterBotId(id: string | null | undefined, bots: readonly PresenterBotFields[]): boolean {
  const text = id ?? "";
  return text.trim() !== "" && !isBuiltinBotId(text) && bots.some((bot) => bot.id === text);
}

/** Every entry that is not a bot, then the given bot entries. */
export function replaceBotEntries(
  entries: readonly ConversationEntry[],
  botEntries: readonly ConversationEntry[],
): ConversationEntry[] {
  return [...entries.filter((entry) => entry.kind !== "bot"), ...botEntries];
}

/**
 * The name a stream named after a bot is shown by: the bot's name when the channel is named like
 * one of the bots (its name or slug), else the name read from the channel name when that holds a
 * description ("scout-that-finds-leads" is scout), else the channel name itself.
 */
export function matchBotByName(channelName: string, bots: readonly PresenterBotFields[]): string {
  const name = channelName.trim();
  if (name === "") return channelName;
  const lower = name.toLowerCase();
  const slug = slugifyBotName(name);
  for (const bot of bots) {
    const botName = bot.name.trim().toLowerCase();
    const agentName = agentNameOf(bot.name);
    const agentLower = agentName.toLowerCase();
    const names = [botName, agentLower, slugifyBotName(botName), slugifyBotName(agentLower)];
    if (names.includes(lower) || names.includes(slug)) return agentName;
  }
  const text = name.includes("-") ? name.replace(/-/g, " ") : name;
  const parsed = parseAgentRequest(text);
  return parsed.description !== undefined && parsed.name.length < text.length ? parsed.name : channelName;
}
