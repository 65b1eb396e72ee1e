// The shell's actions over a presenter bot's channel: find or create it (one creation per bot however
// many callers ask, recorded as made here), make it active, and send it what the member typed to
// the bot on this page that no channel got yet; and leave the extra copies of bot channels, each once.
import { botChannelsOf } from "../../chat/agentDm";
import type { AgentTurn } from "../../chat/chatRows";
import type { ChannelVisibility, RelayChannel, RelayMessage } from "../../chat/events";
import { isEventSurelyNotStored } from "../../chat/relayClient";
import { forgetTypedBotText, rememberBotChannelMadeHere, typedBotTexts } from "./botChannelRecords";
import { botChannelRef, duplicateBotChannels, findBotChannel, unsentUserTexts, type BotFields } from "./botChannels";
import { botTurnTranscript } from "./botTurnTranscript";

/** What the bot channel actions need of the live relay model. */
export interface BotChannelRelay {
  publicKey: string | null;
  channels: readonly RelayChannel[];
  channelMembers: ReadonlyMap<string, ReadonlySet<string>>;
  activeChannelId: string | null;
  messages: readonly RelayMessage[];
  messagesByChannel: ReadonlyMap<string, readonly RelayMessage[]>;
  /** Channels whose history has been read. */
  transcriptReadyChannelIds: ReadonlySet<string>;
  createChannel(name: string, about?: string, visibility?: ChannelVisibility): Promise<string>;
  setActiveChannelId(channelId: string | null): void;
  sendMessageToChannel(channelId: string, text: string, extraTags?: string[][]): Promise<unknown>;
  leaveChannel(channelId: string): Promise<void>;
}

/** What the shell keeps across renders so that concurrent triggers do each thing once. */
export interface BotChannelRefs {
  /** "<community host> NUL <bot id> NUL <text>" of every intro sent (or being sent). */
  introKeys: Set<string>;
  /** The channel creation in flight, by bot id. */
  creations: Map<string, Promise<string>>;
  /** Channels whose leave runs or is done. */
  leaving: Set<string>;
}

export function createBotChannelRefs(): BotChannelRefs {
  return { introKeys: new Set(), creations: new Map(), leaving: new Set() };
}

/** A bot with the turns the presenter keeps for it (a presenter bot fits). */
export interface BotWithTurns extends BotFields {
  messages?: readonly AgentTurn[];
}

export interface BotChannelDeps {
  /** The relay as it is now: read again after every wait. */
  relay: () => BotChannelRelay;
  refs: BotChannelRefs;
  /** The community's public host; it keys the intros. */
  communityHost: string;
}

export function introKey(communityHost: string, botId: string, text: string): string {
  return `${communityHost}\u0000${botId}\u0000${text}`;
}

function channelOf(relay: BotChannelRelay, bot: BotFields, communityHost: string): string | undefined {
  return findBotChannel({ channels: botChannelsOf(relay.channels, relay.channelMembers), bot, ownPubkey: relay.publicKey, communityHost });
}

/** A new private channel for the bot, recorded as made here for it (once per bot however many callers ask). */
async function createdChannel({ relay, refs, communityHost }: BotChannelDeps, bot: BotFields): Promise<string> {
  const running = refs.creations.get(bot.id);
  if (running) return running;
  const creation = relay()
    .createChannel(botChannelRef(bot).slug, undefined, "private")
    .then((channelId) => {
      rememberBotChannelMadeHere(communityHost, bot.id, channelId);
      return channelId;
    });
  refs.creations.set(bot.id, creation);
  try {
    return await creation;
  } finally {
    if (refs.creations.get(bot.id) === creation) refs.creations.delete(bot.id);
  }
}

/**
 * The bot's channel, made the relay's active one, after every text typed to the bot on this page
 * (`typedBotTexts`) that it does not hold was sent there, in order; a text that is sent, or that
 * the channel holds already, is no longer kept. A text is sent at most once per shell: its key is
 * marked before the send is awaited. When the relay refused it, or it never left because no socket
 * was open, the mark is taken back, so the next call sends it; after a time-out or a dropped
 * connection it stays (the relay may have stored it). A failure stops the replay and is passed on.
 *
 * The replay waits for the history of a channel that existed: before it is read, every text would
 * look unsent. A call once it is read does the replay (the shell calls again when it is).
 */
export async function ensureBotChannel(deps: BotChannelDeps, bot: BotWithTurns): Promise<string> {
  const { relay, refs, communityHost } = deps;
  const existing = channelOf(relay(), bot, communityHost);
  const channelId = existing ?? (await createdChannel(deps, bot));
  relay().setActiveChannelId(channelId);
  const now = relay();
  if (existing !== undefined && !now.transcriptReadyChannelIds.has(existing)) return channelId;
  const typed = typedBotTexts(communityHost, bot.id);
  if (typed.length === 0) return channelId;
  const channelTurns = botTurnTranscript({
    bot,
    channels: botChannelsOf(now.channels, now.channelMembers),
    ownPubkey: now.publicKey,
    activeChannelId: now.activeChannelId,
    activeMessages: now.messages,
    messagesByChannel: now.messagesByChannel,
    communityHost,
  });
  const unsent = unsentUserTexts(typed, channelTurns);
  for (const text of typed) if (!unsent.includes(text.trim())) forgetTypedBotText(communityHost, bot.id, text);
  for (const text of unsent) {
    const key = introKey(communityHost, bot.id, text);
    if (refs.introKeys.has(key)) continue;
    refs.introKeys.add(key);
    try {
      await relay().sendMessageToChannel(channelId, text);
    } catch (error) {
      if (isEventSurelyNotStored(error)) refs.introKeys.delete(key);
      throw error;
    }
    forgetTypedBotText(communityHost, bot.id, text);
  }
  return channelId;
}

/**
 * Leaves every duplicate bot channel once: an id is marked before the leave is asked for and
 * unmarked when it fails, so a later run tries again. Failures are not passed on.
 */
export function leaveDuplicateBotChannels(deps: BotChannelDeps, bots: readonly BotFields[]): Promise<void>[] {
  const current = deps.relay();
  const channels = botChannelsOf(current.channels, current.channelMembers);
  const ids = duplicateBotChannels({ channels, bots, ownPubkey: current.publicKey, communityHost: deps.communityHost });
  const runs: Promise<void>[] = [];
  for (const id of ids) {
    if (deps.refs.leaving.has(id)) continue;
    deps.refs.leaving.add(id);
    runs.push(
      current.leaveChannel(id).catch(() => {
        deps.refs.leaving.delete(id);
      }),
    );
  }
  return runs;
}
