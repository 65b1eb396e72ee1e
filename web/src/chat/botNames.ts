// Display names of the community's bots, as the directory and the member gave them, so bot rows
// and conversation titles show a name instead of an id or slug. Kept in memory for the active
// community only: a community switch empties it (clearBotDisplayNames).
import { isAgentAliasOrMachineId, isBuiltinAgentAlias } from "./conversationEntry";
import { BUILTIN_AGENT_ID, LEGACY_GROK_BOT_ID, LEGACY_SEED_BOT_ID, PLATFORM_BOT_ID } from "./agentIdentity";
import { onCommunityCachesCleared } from "./community/caches";

/** A directory bot, by the fields read here. */
export interface DirectoryBotName {
  id?: string;
  slug?: string;
  displayName?: string;
}

/** Lower-case id or slug to display name. */
const names = new Map<string, string>();

const BUILTIN_AGENT_ALIAS_IDS = [PLATFORM_BOT_ID, LEGACY_GROK_BOT_ID, LEGACY_SEED_BOT_ID];

function lowerKey(id: string | null | undefined): string {
  return (id ?? "").trim().toLowerCase();
}

function remember(id: string | null | undefined, name: string): void {
  const key = lowerKey(id);
  if (key === "" || name === "" || isAgentAliasOrMachineId(name)) return;
  names.set(key, name);
}

/** The name under the id, and for the built-in agent also under the ids its conversation has had. */
function rememberUnder(ids: readonly (string | null | undefined)[], name: string): void {
  for (const id of ids) remember(id, name);
  if (ids.some((id) => lowerKey(id) === BUILTIN_AGENT_ID)) {
    for (const alias of BUILTIN_AGENT_ALIAS_IDS) remember(alias, name);
  }
}

/** Replaces the cache by the directory's bots: each name under its id and its slug. */
export function rememberDirectoryBotNames(bots: readonly DirectoryBotName[]): void {
  names.clear();
  for (const bot of bots) rememberUnder([bot.id, bot.slug], (bot.displayName ?? "").trim());
}

export function rememberBotDisplayName(id: string, name: string): void {
  rememberUnder([id], name.trim());
}

/** The cached name of the first id that has one. */
export function knownBotDisplayName(...ids: readonly (string | null | undefined)[]): string | undefined {
  for (const id of ids) {
    const name = names.get(lowerKey(id));
    if (name !== undefined) return name;
  }
  return undefined;
}

/** Trimmed and in lower case; every alias of the built-in agent is "ostra". */
export function canonicalBotId(id: string): string {
  return isBuiltinAgentAlias(id) ? BUILTIN_AGENT_ID : lowerKey(id);
}

/** Forgets every name; a community switch calls it, so one community's names never label another's bots. */
export function clearBotDisplayNames(): void {
  names.clear();
}

onCommunityCachesCleared(clearBotDisplayNames);
