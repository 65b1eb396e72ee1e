// The shell's presenter bots over the relay: the agents that can own a turn and their keys, the
// bot channel actions with the references that make concurrent triggers do each thing once, and
// the two background effects (a bot page's channel, the duplicate channels left).
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef } from "react";
import type { ShellAgent, TurnOwner } from "../agents/turnOwner";
import type { PresenterBot } from "../agents/presenterTypes";
import { botChannelsOf } from "../chat/agentDm";
import type { CommunityRelay } from "../chat/relayModel";
import { rememberTypedBotText } from "../agents/bots/botChannelRecords";
import { allBotChannelIds, findBotChannel, type BotFields } from "../agents/bots/botChannels";
import { createBotChannelRefs, ensureBotChannel, leaveDuplicateBotChannels, type BotChannelRelay, type BotWithTurns } from "../agents/bots/ensureBotChannel";
import { shellAgentPubkeys, shellAgents } from "../agents/bots/shellAgents";
import { setTurnOwnerOverride, useTurnOwnerOverrideVersion } from "../agents/bots/turnOwnerOverrides";
import { isBuiltinAgentBotId, isLegacyPlatformBotId } from "../chat/agentIdentity";

export interface ShellBots {
  /** Every agent that can own a turn: the built-in agent, then the presenter's bots. */
  agents: ShellAgent[];
  /** Agent (and bot entry) id to its key. */
  agentPubkeys: ReadonlyMap<string, string>;
  /** The bot's channel, found or created, made active, after the texts typed to the bot were replayed. */
  ensureBotChannel(bot: BotWithTurns): Promise<string>;
  /** Every relay channel of the bot (its conversation's, its aliases, its named copies). */
  allBotChannelIds(bot: BotFields): string[];
  /** Leaves the duplicate channels of these bots, each once (failures are tried again later). */
  leaveDuplicateChannels(bots: readonly BotFields[]): void;
  /** Keeps a text the member typed to the bot that no channel got: the bot's channel is sent it later. */
  rememberTypedText(botId: string, text: string): void;
  /** Stores the owner of a channel's turn for this community. */
  setTurnOwner(channelId: string, owner: TurnOwner): TurnOwner;
  /** Goes up with every stored owner: the owner on screen is worked out again. */
  ownerOverrideCount: number;
  /** The community's public host: it keys the intros and the owners. */
  communityHost: string;
}

export interface ShellBotsInput {
  relay: CommunityRelay;
  tenantUrl: string;
  communityHost: string;
  presenterBots: readonly PresenterBot[];
}

export function useShellBots({ relay, tenantUrl, communityHost, presenterBots }: ShellBotsInput): ShellBots {
  const refs = useRef(createBotChannelRefs()).current;
  const latest = useRef<BotChannelRelay>(relay);
  useLayoutEffect(() => {
    latest.current = relay;
  });
  const readRelay = useCallback(() => latest.current, []);
  const agents = useMemo(() => shellAgents({ tenantUrl, presenterBots }), [tenantUrl, presenterBots]);
  const agentPubkeys = useMemo(() => shellAgentPubkeys(agents), [agents]);
  const ownerOverrideCount = useTurnOwnerOverrideVersion();
  const ensure = useCallback((bot: BotWithTurns) => ensureBotChannel({ relay: readRelay, refs, communityHost }, bot), [readRelay, refs, communityHost]);
  const allChannels = useCallback(
    (bot: BotFields) => {
      const now = readRelay();
      return allBotChannelIds({ channels: botChannelsOf(now.channels, now.channelMembers), bot, ownPubkey: now.publicKey, communityHost });
    },
    [readRelay, communityHost],
  );
  const leaveDuplicates = useCallback(
    (bots: readonly BotFields[]) => void leaveDuplicateBotChannels({ relay: readRelay, refs, communityHost }, bots),
    [readRelay, refs, communityHost],
  );
  const rememberTypedText = useCallback((botId: string, text: string) => void rememberTypedBotText(communityHost, botId, text), [communityHost]);
  const setTurnOwner = useCallback((channelId: string, owner: TurnOwner) => setTurnOwnerOverride(communityHost, channelId, owner), [communityHost]);
  return {
    agents,
    agentPubkeys,
    ensureBotChannel: ensure,
    allBotChannelIds: allChannels,
    leaveDuplicateChannels: leaveDuplicates,
    rememberTypedText,
    setTurnOwner,
    ownerOverrideCount,
    communityHost,
  };
}

/** Changes when a channel comes, goes or is renamed. */
function channelNamesKey(relay: Pick<CommunityRelay, "channels">): string {
  return relay.channels.map((channel) => `${channel.id}\u0000${channel.name}`).join("\n");
}

export interface BotPageChannelInput {
  bots: ShellBots;
  relay: CommunityRelay;
  connected: boolean;
  /** The route is a bot page. */
  botPage: boolean;
  /** The presenter's bot of that page, once the presenter has listed it. */
  bot: PresenterBot | undefined;
}

/**
 * On a presenter bot's page, while connected and once the channels are listed (before, the bot's
 * channel would look missing and be made again): its channel is found or made, made active, and
 * sent what was typed to the bot before; failures are left for the next run. Runs again when the
 * page, the bot, the channels' ids and names or the connection change, and once the history of
 * the bot's channel has been read (the replay waits for it).
 */
export function useBotPageChannel({ bots, relay, connected, botPage, bot }: BotPageChannelInput): void {
  const latestBot = useRef(bot);
  useLayoutEffect(() => {
    latestBot.current = bot;
  });
  const botId = bot && !isBuiltinAgentBotId(bot.id) && !isLegacyPlatformBotId(bot.id) ? bot.id : null;
  const channelsKey = channelNamesKey(relay);
  const botChannel =
    botId && bot
      ? findBotChannel({ channels: botChannelsOf(relay.channels, relay.channelMembers), bot, ownPubkey: relay.publicKey, communityHost: bots.communityHost })
      : undefined;
  const historyRead = botChannel !== undefined && relay.transcriptReadyChannelIds.has(botChannel);
  const listed = !relay.channelsLoading;
  const { ensureBotChannel: ensure } = bots;
  useEffect(() => {
    const current = latestBot.current;
    if (!botPage || !connected || !listed || botId === null || !current || current.id !== botId) return;
    ensure(current).catch(() => undefined);
  }, [botPage, botId, channelsKey, connected, listed, historyRead, ensure]);
}

/** While connected and the channels are listed: every duplicate bot channel is left, once. */
export function useDuplicateBotChannelCleanup(bots: ShellBots, relay: CommunityRelay, connected: boolean, presenterBots: readonly PresenterBot[]): void {
  const channelsKey = channelNamesKey(relay);
  const botsKey = presenterBots.map((bot) => `${bot.id}\u0000${bot.name}\u0000${bot.pubkey ?? ""}`).join("\n");
  const latestBots = useRef(presenterBots);
  useLayoutEffect(() => {
    latestBots.current = presenterBots;
  });
  const { leaveDuplicateChannels } = bots;
  const loading = relay.channelsLoading;
  useEffect(() => {
    if (!connected || loading) return;
    leaveDuplicateChannels(latestBots.current);
    // The keys stand for the lists: a new list with the same channels and bots changes nothing.
  }, [connected, loading, channelsKey, botsKey, leaveDuplicateChannels]);
}
