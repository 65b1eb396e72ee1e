// The channel screen of a "channel" route, wired to the conversation model and the relay.
import { useCallback, useMemo } from "react";
import { isChannelLikeEntry } from "../chat/channels";
import type { ChatRow } from "../chat/chatRows";
import type { MediaAttachment } from "../chat/events";
import { errorText } from "../directory/panels/panelText";
import { HAND_OFF_FAILED_TEXT, channelOwnership, sendWithTurnOwner } from "../agents/bots/channelTurnOwner";
import { TurnOwnerBar } from "../agents/bots/TurnOwnerBar";
import type { ComposerReplyTarget } from "../shell/composer/pendingMessage";
import { ChannelScreen } from "../shell/conversation/ChannelScreen";
import type { Shell } from "./shell";
import { channelAuthorLabeller, communityUsersFor, headerFallbackTitle, mentionCandidatesFor, ownLabelFor } from "./shellLabels";

/** The author id of oneself while disconnected: it matches no relay key, so no row is drawn as own. */
export const OFFLINE_SELF_AUTHOR_ID = "offline-self";

export function ShellChannelPage({ shell }: { shell: Shell }) {
  const { conversations, relay, connected, routeChannel, state, roster, member } = shell;
  const channelId = routeChannel ?? "";
  const ownKey = relay.publicKey;
  const { resolveAuthorLabel, sendChannelMessage } = conversations;
  const { agents } = shell.bots;
  const authorLabel = useMemo(() => channelAuthorLabeller(agents, (k) => resolveAuthorLabel(k, ownKey)), [agents, resolveAuthorLabel, ownKey]);
  const entry = conversations.getChannelEntry(channelId) ?? null;
  const relayChannelId = conversations.resolveRelayChannelId(channelId) ?? channelId;
  const liveChannel = relay.channels.find((c) => c.id === relayChannelId);
  const members = useMemo(() => [...(relay.channelMembers.get(relayChannelId) ?? [])], [relay.channelMembers, relayChannelId]);

  const { messageRefresh } = state;
  const { getChannelMessages, getChannelReactions } = conversations;
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the refresh counter asks for the list again after an own write
  const messages = useMemo(() => getChannelMessages(channelId), [getChannelMessages, channelId, messageRefresh]);
  const reactions = getChannelReactions(channelId);

  const rosterRows = roster.data;
  const communityUsers = useMemo(() => {
    const rosterRole = (key: string) => rosterRows?.find((row) => (row.pubkey ?? "").toLowerCase() === key.toLowerCase())?.appRole;
    return communityUsersFor({
      members,
      authorLabel,
      rosterRole,
      peopleEntries: conversations.peopleEntries,
      ownPubkey: ownKey,
      ownLabel: ownLabelFor(ownKey, authorLabel, shell.settings.profile.displayName),
      membershipRole: member?.appRole,
    });
  }, [members, authorLabel, rosterRows, conversations.peopleEntries, ownKey, shell.settings.profile.displayName, member?.appRole]);
  const { lists } = shell;
  const { agentPubkeys } = shell.bots;
  const mentionCandidates = useMemo(
    () => mentionCandidatesFor(conversations.peopleEntries, lists.bots, agentPubkeys),
    [conversations.peopleEntries, lists.bots, agentPubkeys],
  );

  // Who owns the turn: worked out again with every stored owner.
  const { communityHost, ownerOverrideCount } = shell.bots;
  const channelType = liveChannel?.channelType;
  const ownership = useMemo(
    () => channelOwnership({ communityHost, channelId, agents, memberKeys: members, messages, entryKind: entry?.kind, channelType }),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the counter goes up when an owner is stored
    [communityHost, channelId, agents, members, messages, entry?.kind, channelType, ownerOverrideCount],
  );
  const { bumpRefresh } = state;
  const conversationAgents = ownership.agents;
  const send = useCallback(
    (text: string, attachments?: MediaAttachment[], reply?: ComposerReplyTarget) =>
      sendWithTurnOwner(
        { communityHost, channelId, agents: conversationAgents, messages, send: sendChannelMessage, onWritten: bumpRefresh },
        text,
        attachments ?? [],
        reply,
      ),
    [communityHost, channelId, conversationAgents, messages, sendChannelMessage, bumpRefresh],
  );
  const { handOffTurn } = shell.actions;
  const owner = ownership.showsBar ? ownership.owner : null;
  const ownerSlot = owner
    ? (showError: (text: string) => void) => (
        <TurnOwnerBar
          owner={owner}
          agents={conversationAgents}
          onHandOff={(agent) => void handOffTurn(channelId, agent).catch((failure: unknown) => showError(errorText(failure, HAND_OFF_FAILED_TEXT)))}
        />
      )
    : undefined;
  const { toggleChannelReaction } = conversations;
  const react = useCallback(
    (row: ChatRow, emoji: string) => {
      toggleChannelReaction(channelId, { id: row.id, pubkey: row.authorId ?? "" }, emoji).catch((failure: unknown) =>
        console.warn("reaction failed", failure),
      );
    },
    [toggleChannelReaction, channelId],
  );

  return (
    <ChannelScreen
      key={channelId}
      entry={entry}
      fallbackTitle={headerFallbackTitle({ entry, members, ownPubkey: ownKey, authorLabel })}
      messages={messages}
      loading={relay.messagesLoading}
      connected={connected}
      connectionState={relay.connectionState}
      selfAuthorId={connected ? ownKey : OFFLINE_SELF_AUTHOR_ID}
      authorLabel={authorLabel}
      tenantUrl={shell.tenantUrl}
      communityUsers={communityUsers}
      liveChannelType={liveChannel?.channelType}
      reactions={reactions}
      onReact={react}
      relayChannelId={relayChannelId}
      sessionKey={shell.sessionKey}
      canSend={channelId !== "" && connected}
      onSend={send}
      ownerSlot={ownerSlot}
      mentionCandidates={mentionCandidates}
      onOpenBotProfile={entry?.kind === "bot" ? () => shell.actions.openBotProfile(entry.id) : undefined}
      onAddMembers={isChannelLikeEntry(entry, liveChannel) ? () => shell.actions.openAddMembers(channelId) : undefined}
    />
  );
}
