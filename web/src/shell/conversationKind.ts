// What the conversation on screen is: the built-in agent's, a bot's, a person's or a stream. The
// route, the sidebar entry and the relay channel each know part of it; the first that knows wins.
import { isTenantMemberEntryId } from "../chat/sidebarEntries";
import { isDmChannel } from "../chat/channels";
import type { ConversationEntry } from "../chat/conversationEntry";
import type { RelayChannel } from "../chat/events";
import { LEGACY_GROK_BOT_ID, isBuiltinAgentPubkey, isLegacyPlatformBotId, isOwnPlatformBotChannel, type ChannelMemberMap } from "../chat/agentIdentity";

/** "none" outside a channel route; "builtin-agent" for the community's own agent. */
export type ShellConversationKind = "none" | "builtin-agent" | "bot" | "person" | "stream";

export interface ConversationKindInput {
  view: string;
  channelId: string | null | undefined;
  entry?: Pick<ConversationEntry, "kind"> | null;
  channels: readonly RelayChannel[];
  channelMembers: ChannelMemberMap;
  ownPubkey: string | null | undefined;
  /** The relay channel the built-in agent's conversation ("zezi-voz") resolves to, if any. */
  agentRelayId?: string | null;
}

export const LOCAL_BOT_PREFIX = "local-bot-";

/** The members other than oneself (keys compared in any case). */
function othersOf(members: ReadonlySet<string>, ownPubkey: string): string[] {
  const own = ownPubkey.trim().toLowerCase();
  return [...members].filter((key) => key.trim().toLowerCase() !== own);
}

/** A direct conversation with one person: never the one whose only other member is the built-in agent. */
export function isPersonDmChannel(
  channelId: string,
  channels: readonly RelayChannel[],
  channelMembers: ChannelMemberMap,
  ownPubkey: string | null | undefined,
): boolean {
  const members = channelMembers.get(channelId);
  const own = (ownPubkey ?? "").trim();
  if (members && own !== "") {
    const others = othersOf(members, own);
    if (others.length === 1 && isBuiltinAgentPubkey(others[0]!.trim())) return false;
  }
  const channel = channels.find((c) => c.id === channelId);
  if (channel && isDmChannel(channel)) return true;
  if (!members || members.size !== 2 || own === "") return false;
  const others = othersOf(members, own);
  return others.length === 1 && !isBuiltinAgentPubkey(others[0]!.trim());
}

export function conversationKind(input: ConversationKindInput): ShellConversationKind {
  const id = input.channelId ?? "";
  if (input.view !== "channel" || id === "") return "none";
  const agentRelayId = input.agentRelayId ?? "";
  if (isLegacyPlatformBotId(id) || (agentRelayId !== "" && id === agentRelayId && id !== LEGACY_GROK_BOT_ID)) return "builtin-agent";
  if (id.startsWith(LOCAL_BOT_PREFIX)) return "bot";
  const kind = input.entry?.kind;
  if (kind === "bot" || kind === "person" || kind === "stream") return kind;
  if (isTenantMemberEntryId(id) || isPersonDmChannel(id, input.channels, input.channelMembers, input.ownPubkey)) return "person";
  const channel = input.channels.find((c) => c.id === id);
  // The name alone is anyone's to give: only the member's own channel with the agent is the agent's.
  if (channel && isOwnPlatformBotChannel(channel, input.channelMembers.get(id), input.ownPubkey)) return "builtin-agent";
  if (channel && isDmChannel(channel)) return "person";
  return "stream";
}
