// A presenter bot's page in the shell (the "bot" route of a bot the presenter serves): the bot's
// conversation on the relay, with the turns the presenter keeps laid in, its pending approval,
// and the member's messages sent to the bot's channel.
import { useCallback, useMemo, type ReactNode } from "react";
import { ApprovalCard } from "../../agents/ApprovalCard";
import { AgentConversation } from "../../agents/chat/AgentConversation";
import { botChannelsOf } from "../../chat/agentDm";
import type { MemberLabeler } from "../../chat/chatRows";
import type { MediaAttachment } from "../../chat/events";
import { sendToPresenterBot } from "../actions/presenterBotSend";
import type { Shell } from "../shell";
import { authorLabelFor, ownLabelFor } from "../shellLabels";
import { botTurnTranscript } from "../../agents/bots";

type PresenterBot = NonNullable<Shell["presenter"]["presenter"]["selectedBot"]>;
type TurnsRelay = Pick<Shell["relay"], "channels" | "channelMembers" | "publicKey" | "activeChannelId" | "messages" | "messagesByChannel">;

/** The bot's turns as its page shows them: its relay channel's, with the presenter's laid in. */
export function presenterBotTurns(bot: PresenterBot, relay: TurnsRelay, communityHost: string, labeller?: MemberLabeler) {
  return botTurnTranscript({
    bot,
    channels: botChannelsOf(relay.channels, relay.channelMembers),
    ownPubkey: relay.publicKey,
    activeChannelId: relay.activeChannelId,
    activeMessages: relay.messages,
    messagesByChannel: relay.messagesByChannel,
    localTurns: bot.messages,
    communityHost,
    ...(labeller !== undefined && { labeller }),
  });
}

export function ShellPresenterBotPage({ shell }: { shell: Shell }): ReactNode {
  const { presenter: shellPresenter, relay, connected, conversations, state, actions } = shell;
  const { presenter } = shellPresenter;
  const bot = presenter.selectedBot;
  const ownKey = relay.publicKey;
  const { channels, channelMembers, activeChannelId, messages, messagesByChannel } = relay;

  const { communityHost } = shell.bots;
  const { resolveAuthorLabel } = conversations;
  const turns = useMemo(() => {
    if (!bot) return undefined;
    const labeller = (key: string) => authorLabelFor(key, (k) => resolveAuthorLabel(k, ownKey));
    return presenterBotTurns(bot, { channels, channelMembers, publicKey: ownKey, activeChannelId, messages, messagesByChannel }, communityHost, labeller);
  }, [bot, channels, channelMembers, ownKey, activeChannelId, messages, messagesByChannel, communityHost, resolveAuthorLabel]);

  const { ensureBotChannel } = shell.bots;
  const { bumpRefresh } = state;
  const { sendMessageToChannel } = relay;
  const send = useCallback(
    (text: string, attachments?: MediaAttachment[]) =>
      sendToPresenterBot(text, attachments ?? [], { bot, connected, ensureBotChannel, send: sendMessageToChannel, bumpRefresh }),
    [bot, connected, ensureBotChannel, sendMessageToChannel, bumpRefresh],
  );

  const approval = presenter.pendingApproval;
  const { decideApproval } = presenter;
  const ownLabel = ownLabelFor(ownKey, (key) => authorLabelFor(key, (k) => conversations.resolveAuthorLabel(k, ownKey)), shell.settings.profile.displayName);
  return (
    <AgentConversation
      bot={bot}
      loading={presenter.botsLoading}
      sending={presenter.sending}
      sendError={presenter.sendError}
      connected={presenter.connected}
      canSend={presenter.connected}
      turns={turns}
      tenantUrl={shell.tenantUrl}
      ownLabel={ownLabel}
      onSend={send}
      onTitleClick={bot ? () => actions.openBotProfile(bot.id) : undefined}
      approvalSlot={
        approval ? (
          <ApprovalCard
            approval={approval}
            deciding={presenter.approvalDeciding}
            onAllow={() => void decideApproval("allow").catch(() => undefined)}
            onDeny={() => void decideApproval("deny").catch(() => undefined)}
          />
        ) : null
      }
    />
  );
}
