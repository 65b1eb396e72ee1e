// Turn ownership in a channel screen: the agents taking part, who owns the turn, whether the bar
// shows, and the two writes that change the owner (a send, and a hand-off).
import {
  agentsInConversation,
  handOffTags,
  handedToText,
  mentionedAgent,
  showsTurnOwnerBar,
  turnOwnerTags,
  type OwnerMessage,
  type ShellAgent,
  type TurnOwner,
} from "../turnOwner";
import type { MediaAttachment } from "../../chat/events";
import { replyTags, type ReplyTarget } from "../../chat/tags";
import { getTurnOwnerOverride, setTurnOwnerOverride } from "./turnOwnerOverrides";

export interface ChannelOwnershipInput {
  communityHost: string;
  /** The channel as the route names it (the key of its override). */
  channelId: string;
  /** Every agent that can own a turn (`shellAgents`). */
  agents: readonly ShellAgent[];
  memberKeys: Iterable<string>;
  messages: readonly OwnerMessage[];
  entryKind?: string | null;
  channelType?: string | null;
}

export interface ChannelOwnership {
  /** The agents in the conversation, by label. */
  agents: ShellAgent[];
  owner: TurnOwner | null;
  /** The owner bar is shown (two agents or more in a group or an open stream, and an owner). */
  showsBar: boolean;
}

export function channelOwnership(input: ChannelOwnershipInput): ChannelOwnership {
  const agents = agentsInConversation(input.agents, input.memberKeys);
  const owner = mentionedAgent(null, getTurnOwnerOverride(input.communityHost, input.channelId), input.messages, agents);
  return { agents, owner, showsBar: owner !== null && showsTurnOwnerBar(agents.length, input.entryKind, input.channelType) };
}

export type ChannelSend = (
  channelId: string,
  text: string,
  attachments: readonly MediaAttachment[],
  tags: readonly string[][] | undefined,
) => Promise<unknown>;

export interface OwnerWriteDeps {
  communityHost: string;
  channelId: string;
  /** The agents in the conversation. */
  agents: readonly ShellAgent[];
  messages: readonly OwnerMessage[];
  send: ChannelSend;
  /** The refresh counters, after the write completed. */
  onWritten(): void;
}

/**
 * Sends with the turn's owner: the one the draft names, else the stored or derived one. The owner
 * is tagged after the reply tags and stored for the channel once the relay took the message; a
 * refused send leaves the owner as it was.
 */
export async function sendWithTurnOwner(deps: OwnerWriteDeps, text: string, attachments: readonly MediaAttachment[] = [], reply?: ReplyTarget) {
  const override = getTurnOwnerOverride(deps.communityHost, deps.channelId);
  const owner = mentionedAgent(text, override, deps.messages, deps.agents);
  const tags = [...(reply ? replyTags(reply) : []), ...turnOwnerTags(owner)];
  const sent = await deps.send(deps.channelId, text, attachments, tags.length > 0 ? tags : undefined);
  if (owner) setTurnOwnerOverride(deps.communityHost, deps.channelId, owner);
  deps.onWritten();
  return sent;
}

/** Shown for a refused hand-off that gave no text of its own. */
export const HAND_OFF_FAILED_TEXT = "The hand-off could not be sent.";

/**
 * Hands the turn to the agent: "Handed to <label>." with the hand-off tags, then, once the relay
 * took it, the agent stored as the owner. A refused hand-off fails and changes nothing.
 */
export async function handOffTurn(deps: Pick<OwnerWriteDeps, "communityHost" | "channelId" | "send" | "onWritten">, agent: ShellAgent): Promise<void> {
  await deps.send(deps.channelId, handedToText(agent), [], handOffTags(agent));
  setTurnOwnerOverride(deps.communityHost, deps.channelId, { ...agent, source: "handoff" });
  deps.onWritten();
}
