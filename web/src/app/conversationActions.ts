// How the shell turns a sidebar entry, a search result or a route into a relay channel and opens
// it. Entry ids are not always relay channel ids: the built-in agent's conversation and teammates
// of the directory have placeholder ids whose channel is found, or made, on first use.
import { isPresenterBotId, type PresenterBotFields } from "../agents/presenterBotEntries";
import { isTenantMemberEntryId, tenantMemberPubkeyFromEntryId } from "../chat/sidebarEntries";
import { setSeedRelayChannel } from "../chat/seedRelayChannels";
import type { TargetBinding } from "../platform/targetBinding";
import { LEGACY_GROK_BOT_ID, isBuiltinAgentBotId, isLegacyPlatformBotId } from "../chat/agentIdentity";
import { failureText } from "../shell/failureText";
import type { RouteParams, RouteView } from "../platform/hashRouter";

export const OPEN_AGENT_FAILED = "Could not open Ostra";
export const OPEN_DM_FAILED = "Could not open direct message";
export const INVALID_TEAMMATE_ID = "Invalid teammate id";

export interface ConversationTargetDeps {
  connected: boolean;
  /** The conversation model's relay channel for an entry id, if it knows one. */
  resolveRelayChannelId: (id: string) => string | null | undefined;
  /** The built-in agent's direct channel, found or created. */
  ensureAgentDmChannel: () => Promise<string>;
  /** The direct channel with a member, found or created. */
  ensureMemberDm: (pubkey: string) => Promise<string>;
}

export interface OpenConversationDeps extends ConversationTargetDeps {
  navigate: (view: RouteView, params?: RouteParams) => void;
  setActiveChannelId: (id: string) => void;
  setConversationError: (text: string | null) => void;
  /** Shared by every open of the shell: each open overtakes the ones begun before it. */
  opens: TargetBinding;
}

/** The relay channel an entry id stands for; the id itself when nothing better is known. */
export async function resolveConversationTarget(entryId: string, deps: ConversationTargetDeps): Promise<string> {
  if (isLegacyPlatformBotId(entryId)) {
    if (!deps.connected) return entryId;
    const channelId = await deps.ensureAgentDmChannel();
    setSeedRelayChannel(entryId, channelId);
    return channelId;
  }
  const relayId = deps.resolveRelayChannelId(entryId) ?? null;
  const teammate = isTenantMemberEntryId(entryId);
  if (relayId && !teammate) return relayId;
  if (teammate && deps.connected) {
    const pubkey = tenantMemberPubkeyFromEntryId(entryId);
    if (!pubkey) throw new Error(INVALID_TEAMMATE_ID);
    const channelId = await deps.ensureMemberDm(pubkey);
    setSeedRelayChannel(entryId, channelId);
    return channelId;
  }
  return relayId || entryId;
}

/**
 * Opens a conversation, started and not awaited by its callers: two quick selections may finish
 * in either order, and the later completion wins the route and the active channel together. The
 * failure of an open that a newer one overtook puts no banner over the conversation on screen.
 */
export async function openConversation(entryId: string, deps: OpenConversationDeps): Promise<void> {
  const current = deps.opens.begin();
  if (isLegacyPlatformBotId(entryId)) {
    // The agent's route shows at once; its channel follows when the relay can give one.
    deps.setConversationError(null);
    deps.navigate("channel", { channelId: entryId });
    if (!deps.connected) return;
    // Once another open has begun, the route is no longer the agent's: its channel is kept for
    // next time, but must not become active under another conversation's route.
    try {
      const channelId = await deps.ensureAgentDmChannel();
      setSeedRelayChannel(entryId, channelId);
      if (current()) deps.setActiveChannelId(channelId);
    } catch (error) {
      if (current()) deps.setConversationError(failureText(error, OPEN_AGENT_FAILED));
    }
    return;
  }
  try {
    showConversation(await resolveConversationTarget(entryId, deps), deps);
  } catch (error) {
    if (current()) deps.setConversationError(failureText(error, OPEN_DM_FAILED));
  }
}

/** A resolved conversation on screen: no banner, its channel active while connected, its route. */
function showConversation(channelId: string, deps: OpenConversationDeps): void {
  deps.setConversationError(null);
  if (deps.connected) deps.setActiveChannelId(channelId);
  deps.navigate("channel", { channelId });
}

export interface OpenThreadDeps extends OpenConversationDeps {
  send: (channelId: string, text: string) => Promise<unknown>;
  bumpRefresh: () => void;
}

/**
 * The new-message screen's send: the conversation is opened as any other, then the first message,
 * when one was typed, goes to the channel it resolved to.
 */
export async function openThread(entryId: string, firstMessage: string, deps: OpenThreadDeps): Promise<void> {
  const current = deps.opens.begin();
  try {
    const channelId = await resolveConversationTarget(entryId, deps);
    showConversation(channelId, deps);
    const text = firstMessage.trim();
    if (text === "") return;
    await deps.send(channelId, text);
    deps.bumpRefresh();
  } catch (error) {
    if (current()) deps.setConversationError(failureText(error, OPEN_DM_FAILED));
  }
}

export interface OpenBotEntryDeps {
  presenterBots: readonly PresenterBotFields[];
  navigate: (view: RouteView, params?: RouteParams) => void;
  openConversation: (entryId: string) => void;
}

/** A bot entry: the built-in agent's conversation, a harness bot's page, or a conversation. */
export function openBotEntry(id: string, deps: OpenBotEntryDeps): void {
  if (isLegacyPlatformBotId(id) || isBuiltinAgentBotId(id)) deps.openConversation(LEGACY_GROK_BOT_ID);
  else if (isPresenterBotId(id, deps.presenterBots)) deps.navigate("bot", { botId: id });
  else deps.openConversation(id);
}
