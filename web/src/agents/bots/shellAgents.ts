// The agents that can own a turn in the shell's channels: the community's built-in agent and the
// presenter's bots, with the keys they are known by.
import { agentMatchesPubkey, agentPubkeyMap, pseudoPubkey, type ShellAgent } from "../turnOwner";
import { builtinAgentPubkeyFor, rememberDirectAgentPubkey } from "../../chat/agentDm";
import {
  BUILTIN_AGENT_ID,
  BUILTIN_AGENT_NAME,
  LEGACY_GROK_BOT_ID,
  LEGACY_SEED_BOT_ID,
  LOCAL_AGENT_PUBKEY,
  PLATFORM_BOT_ID,
  TENANT_AGENT_PUBKEY,
  isBuiltinAgentBotId,
  isLegacyPlatformBotId,
} from "../../chat/agentIdentity";

/** Every id the built-in agent is known by; each maps to its key. */
export const BUILTIN_AGENT_IDS: readonly string[] = Object.freeze([LEGACY_GROK_BOT_ID, PLATFORM_BOT_ID, LEGACY_SEED_BOT_ID, BUILTIN_AGENT_ID]);

export interface ShellAgentsInput {
  tenantUrl: string | null | undefined;
  presenterBots: readonly { id: string; name?: string | null; pubkey?: string | null }[];
}

/**
 * The built-in agent, then each presenter bot that is not the built-in agent under one of its ids
 * (named "Agent" without a name, with a stand-in key without a key). Every key is remembered as
 * an agent that must be mentioned in its channels.
 */
export function shellAgents({ tenantUrl, presenterBots }: ShellAgentsInput): ShellAgent[] {
  const agents: ShellAgent[] = [
    {
      id: LEGACY_GROK_BOT_ID,
      label: BUILTIN_AGENT_NAME,
      pubkey: builtinAgentPubkeyFor(tenantUrl).toLowerCase(),
      aliases: [LOCAL_AGENT_PUBKEY, TENANT_AGENT_PUBKEY].filter((key) => key !== ""),
      plane: "host",
    },
  ];
  for (const bot of presenterBots) {
    if (isBuiltinAgentBotId(bot.id) || isLegacyPlatformBotId(bot.id)) continue;
    const key = (bot.pubkey ?? "").trim().toLowerCase();
    agents.push({ id: bot.id, label: (bot.name ?? "").trim() || "Agent", pubkey: key || pseudoPubkey(bot.id), plane: "host" });
  }
  for (const agent of agents) {
    rememberDirectAgentPubkey(agent.pubkey);
    for (const alias of agent.aliases ?? []) rememberDirectAgentPubkey(alias);
  }
  return agents;
}

/** Agent id to its key; with the built-in agent among them, each of its ids maps to its key. */
export function shellAgentPubkeys(agents: readonly ShellAgent[]): Map<string, string> {
  const map = agentPubkeyMap(agents);
  const builtin = agents.find((agent) => agent.id === LEGACY_GROK_BOT_ID);
  if (builtin) for (const id of BUILTIN_AGENT_IDS) map.set(id, builtin.pubkey.trim().toLowerCase());
  return map;
}

/** The label of the first agent known by the key (its own or an alias); null for none. */
export function agentLabelForPubkey(agents: readonly ShellAgent[], pubkey: string | null | undefined): string | null {
  const agent = agents.find((candidate) => agentMatchesPubkey(candidate, pubkey));
  return agent ? agent.label.trim() : null;
}
