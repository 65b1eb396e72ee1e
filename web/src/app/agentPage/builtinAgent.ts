// The built-in agent as the shell shows it: its display name, and the relay channel its bot page
// makes active.
import { useEffect, useLayoutEffect, useRef } from "react";
import { getBotProfile } from "../../chat/botProfiles";
import { ensureAgentDmChannel, type AgentDmRelay } from "../../chat/agentDm";
import { agentConversationTitle } from "../../chat/conversationTitle";
import type { DirectoryBot } from "../../directory/client";
import { BUILTIN_AGENT_ID, BUILTIN_AGENT_NAME, LEGACY_GROK_BOT_ID, PLATFORM_BOT_ID } from "../../chat/agentIdentity";

const lower = (text: string | null | undefined) => (text ?? "").trim().toLowerCase();

/**
 * The member's own name for the agent (kept under its older id "zezi-voz"), else the directory's
 * name of the bot "ostra", else the agent's name; never an alias or machine identifier.
 */
export function builtinAgentDisplayName(directoryBots: readonly DirectoryBot[] | null | undefined): string {
  const own = getBotProfile(LEGACY_GROK_BOT_ID)?.name?.trim();
  const shared = directoryBots?.find((bot) => lower(bot.id) === BUILTIN_AGENT_ID || lower(bot.slug) === BUILTIN_AGENT_ID)?.displayName?.trim();
  return agentConversationTitle({ displayName: own || shared || BUILTIN_AGENT_NAME, channelName: PLATFORM_BOT_ID });
}

export interface AgentChannelRelay extends AgentDmRelay {
  activeChannelId: string | null;
  setActiveChannelId(channelId: string | null): void;
}

/**
 * While `enabled` (the built-in bot page, connected): finds or makes the member's direct channel
 * with the agent and makes it the active one. A result after the page closed, and every failure,
 * is dropped.
 */
export function useBuiltinAgentChannel(enabled: boolean, relay: AgentChannelRelay, tenantUrl: string): void {
  const latest = useRef(relay);
  useLayoutEffect(() => {
    latest.current = relay;
  });
  useEffect(() => {
    if (!enabled) return;
    let cancelled = false;
    ensureAgentDmChannel(latest.current, tenantUrl).then(
      (channelId) => {
        if (!cancelled && channelId !== latest.current.activeChannelId) latest.current.setActiveChannelId(channelId);
      },
      () => undefined,
    );
    return () => {
      cancelled = true;
    };
  }, [enabled, tenantUrl]);
}
