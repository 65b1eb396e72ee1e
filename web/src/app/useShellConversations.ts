// The conversations the shell shows (service 7): the conversation model over the relay, the
// unread total reported for the badge, the read cursors kept in step with the directory, and the
// built-in agent's direct channel.
import { useCallback, useMemo } from "react";
import { ensureAgentDmChannel } from "../chat/agentDm";
import type { CommunityRelay } from "../chat/relayModel";
import { useReadCursorSync } from "../directory/readCursorSync";
import { useConversations, type Conversations } from "../chat/useConversations";
import { useUnreadBadgeSync } from "../directory/unreadBadge";
import type { ServiceConfig } from "../platform/serviceConfig";
import type { RosterMember } from "../chat/memberLabels";

export interface ShellConversations extends Conversations {
  /** The unread messages of every stream, person and bot entry. */
  totalUnread: number;
  /** The built-in agent's direct channel, found or created. */
  ensureAgentDmChannel: () => Promise<string>;
}

export interface ShellConversationsInput {
  relay: CommunityRelay;
  /** Changing it computes the entries again (after own writes and community changes). */
  refresh: number;
  roster: readonly RosterMember[] | undefined;
  config: ServiceConfig | null;
  tenantUrl: string;
  displayName: string;
  /** The conversation on screen (route channel, or bot). */
  selected: string | null;
}

/** The unread messages of all entries. */
export function totalUnread(model: Pick<Conversations, "streamEntries" | "peopleEntries" | "botEntries">): number {
  let total = 0;
  for (const entry of [...model.streamEntries, ...model.peopleEntries, ...model.botEntries]) total += entry.unreadCount ?? 0;
  return total;
}

export function useShellConversations({ relay, refresh, roster, config, tenantUrl, displayName, selected }: ShellConversationsInput): ShellConversations {
  const model = useConversations(relay, refresh, roster, tenantUrl, displayName, selected);
  const unread = totalUnread(model);
  const directory = {
    directoryHttpUrl: config?.directoryHttpUrl ?? "",
    communityHost: config?.kavelPublicHost ?? "",
    pubkey: relay.publicKey,
  };
  useUnreadBadgeSync({ ...directory, count: unread });
  useReadCursorSync(directory);
  const ensureAgentChannel = useCallback(() => ensureAgentDmChannel(relay, tenantUrl), [relay, tenantUrl]);
  return useMemo(() => ({ ...model, totalUnread: unread, ensureAgentDmChannel: ensureAgentChannel }), [model, unread, ensureAgentChannel]);
}
