// A presenter bot's conversation as agent turns: the messages of its channels on the relay, with
// the turns the presenter keeps for it laid in where the relay has no copy of them yet.
import { botKeysOf, botTranscript, dedupeAgentTurns, type BotChannel } from "../../chat/agentDm";
import type { AgentTurn, MemberLabeler } from "../../chat/chatRows";
import type { RelayMessage } from "../../chat/events";
import { agentTurnsFromMessages } from "./agentTurns";
import { botChannelRef, botConversationChannelIds, type BotFields } from "./botChannels";

export interface BotTurnTranscriptQuery {
  bot: BotFields;
  channels: readonly BotChannel[];
  ownPubkey: string | null | undefined;
  /** The relay's active channel and its messages (the freshest copy of that channel). */
  activeChannelId?: string | null;
  activeMessages?: readonly RelayMessage[];
  messagesByChannel: ReadonlyMap<string, readonly RelayMessage[]>;
  /** The bot's turns as the presenter keeps them; none for the relay's turns alone. */
  localTurns?: readonly AgentTurn[];
  /** The community's host, under which this page recorded the channels it made for the bot. */
  communityHost?: string | null;
  /** Labels of other members' turns (reply quotes too). */
  labeller?: MemberLabeler;
}

const NO_TURNS: readonly AgentTurn[] = [];
/** The key of the active channel's list beside the lists by channel (no channel id holds a NUL). */
const ACTIVE_LIST = "\u0000active";

/**
 * The bot's turns, by time, then id: every turn of its channels, and each local turn whose role
 * and text no channel turn has. A local turn with the id of a channel turn stands in its place.
 */
export function botTurnTranscript(query: BotTurnTranscriptQuery): AgentTurn[] {
  const { bot, channels, ownPubkey, activeChannelId, activeMessages, localTurns = NO_TURNS, communityHost, labeller } = query;
  const ids = botConversationChannelIds({ channels, bot, ownPubkey, communityHost });
  let byChannel = query.messagesByChannel;
  // The active channel's list is read beside its copy by channel: each message is taken once.
  const copy = activeChannelId ? byChannel.get(activeChannelId) : undefined;
  if (activeChannelId && activeMessages && activeMessages.length > 0 && activeMessages !== copy && ids.includes(activeChannelId)) {
    const overlay = new Map(byChannel);
    overlay.set(ACTIVE_LIST, activeMessages);
    byChannel = overlay;
    ids.unshift(ACTIVE_LIST);
  }
  // The channels are found here; the merge (each message once, by time, then id) is the shared one.
  const messages = botTranscript({ channels: [], bot: { slug: "" }, messagesByChannel: byChannel, extraChannelIds: ids });
  // Only the bot's key is the bot: another member's message in its channel keeps that member's label.
  const relayTurns = agentTurnsFromMessages(messages, ownPubkey, botKeysOf(botChannelRef(bot)), labeller);
  if (localTurns.length === 0) return relayTurns;
  // Only a local turn's id can stand for two entries (its own and a relay turn's): one row per id.
  const local = new Map<string, AgentTurn>();
  for (const turn of localTurns) local.set(turn.id, turn);
  const shown = new Set<string>();
  const turns: AgentTurn[] = [];
  for (const turn of dedupeAgentTurns(relayTurns, localTurns)) {
    const own = local.get(turn.id);
    if (own === undefined) {
      turns.push(turn);
    } else if (!shown.has(turn.id)) {
      shown.add(turn.id);
      turns.push(own);
    }
  }
  return turns;
}
