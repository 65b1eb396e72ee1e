// Which agent owns the next turn in a conversation where several agents take part, and the tags
// and texts that hand the turn to another one. Everything here is pure.
//
// An agent is named in a text by "@" and its label, as a whole word: "@Rev" does not name "Rev"
// inside "@Reviewer-2". Messages carry the owner in an "agent-owner" tag and a hand-off in a
// "handoff" tag, each with the owner's key (trimmed, lower case).

/** Where the agent runs: the community's own agents, or a presenter bot. */
export type AgentPlane = "host" | "presenter";

/** An agent that can own a turn. */
export interface ShellAgent {
  id: string;
  label: string;
  /** 64 hexadecimal digits, lower case; empty for an agent without a key of its own. */
  pubkey: string;
  /** Further keys that identify the same agent. */
  aliases?: readonly string[];
  plane: AgentPlane;
}

/** Named in the text, the only agent present, handed to, or taken from earlier messages. */
export type TurnOwnerSource = "sole" | "handoff" | "derived" | "mention";

export interface TurnOwner extends ShellAgent {
  source: TurnOwnerSource;
}

/** A relay message as read here. */
export interface OwnerMessage {
  content: string;
  tags?: readonly (readonly string[])[];
}

export const AGENT_OWNER_TAG = "agent-owner";
export const HANDOFF_TAG = "handoff";

const keyOf = (key: string | null | undefined) => (key ?? "").trim().toLowerCase();

/** "<host trimmed, lower case>::<channel id>": one conversation of one community. */
export function turnOwnerKey(communityHost: string, channelId: string): string {
  return `${keyOf(communityHost)}::${channelId}`;
}

/**
 * A stand-in key for an agent without one: every character of the id that is no hexadecimal digit
 * becomes "a", in lower case, padded with "a" to 64 and cut there ("bot-7F" → "baaa7f" + 58 "a").
 */
export function pseudoPubkey(id: string): string {
  return id.replace(/[^0-9a-fA-F]/g, "a").toLowerCase().padEnd(64, "a").slice(0, 64);
}

/** The agent's key in lower case, or its stand-in when it has none. */
export function agentKey(agent: Pick<ShellAgent, "id" | "pubkey">): string {
  return keyOf(agent.pubkey) || pseudoPubkey(agent.id);
}

/** Whether the key (trimmed, any case) is the agent's own or one of its aliases. */
export function agentMatchesPubkey(agent: Pick<ShellAgent, "id" | "pubkey" | "aliases">, pubkey: string | null | undefined): boolean {
  const key = keyOf(pubkey);
  if (key === "") return false;
  if (agentKey(agent) === key) return true;
  return (agent.aliases ?? []).some((alias) => keyOf(alias) === key);
}

/** Agent id to its key in lower case. */
export function agentPubkeyMap(agents: readonly Pick<ShellAgent, "id" | "pubkey">[]): Map<string, string> {
  return new Map(agents.map((agent) => [agent.id, keyOf(agent.pubkey)]));
}

const byLabel = (a: ShellAgent, b: ShellAgent) => (a.label < b.label ? -1 : a.label > b.label ? 1 : 0);

/** The agents among the conversation's members, each once, sorted by label. */
export function agentsInConversation<A extends ShellAgent>(agents: readonly A[], memberKeys: Iterable<string>): A[] {
  const found = new Set<A>();
  for (const member of memberKeys) {
    for (const agent of agents) if (!found.has(agent) && agentMatchesPubkey(agent, member)) found.add(agent);
  }
  return [...found].sort(byLabel);
}

/** The owner bar takes two agents, in a group channel or an open stream that is no direct channel. */
export function showsTurnOwnerBar(agentCount: number, entryKind?: string | null, channelType?: string | null): boolean {
  if (agentCount < 2) return false;
  return channelType === "group" || (entryKind === "stream" && channelType !== "dm");
}

// The mention patterns of the labels seen so far; a conversation has few agents, their labels
// rarely change, and the owner is worked out again on every keystroke.
const patterns = new Map<string, RegExp>();
const PATTERNS_MAX = 512;

function mentionPattern(label: string): RegExp {
  let pattern = patterns.get(label);
  if (pattern === undefined) {
    const escaped = label.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    pattern = new RegExp(`(?<!\\w)@${escaped}(?![\\w-])`, "gi");
    if (patterns.size >= PATTERNS_MAX) patterns.clear();
    patterns.set(label, pattern);
  }
  return pattern;
}

interface Mentionable<A> {
  agent: A;
  /** "@" and the label in lower case: a text without it cannot name the agent. */
  needle: string;
  pattern: RegExp;
}

/** The agents with a label, longest label first (equal lengths keep their order). */
function mentionables<A extends ShellAgent>(agents: readonly A[]): Mentionable<A>[] {
  return agents
    .filter((agent) => agent.label.trim() !== "")
    .sort((a, b) => b.label.trim().length - a.label.trim().length)
    .map((agent) => {
      const label = agent.label.trim();
      return { agent, needle: `@${label.toLowerCase()}`, pattern: mentionPattern(label) };
    });
}

function mentionsIn<A>(text: string, candidates: readonly Mentionable<A>[]): A[] {
  if (!text.includes("@")) return [];
  const lower = text.toLowerCase();
  const taken: Array<[number, number]> = [];
  const found: Array<{ agent: A; at: number; rank: number }> = [];
  candidates.forEach(({ agent, needle, pattern }, rank) => {
    if (!lower.includes(needle)) return;
    pattern.lastIndex = 0;
    for (let match = pattern.exec(text); match !== null; match = pattern.exec(text)) {
      const start = match.index;
      const end = start + match[0].length;
      if (taken.some(([from, to]) => start < to && end > from)) continue;
      taken.push([start, end]);
      found.push({ agent, at: start, rank });
      break;
    }
  });
  return found.sort((a, b) => a.at - b.at || a.rank - b.rank).map((entry) => entry.agent);
}

/**
 * The agents named in the text, in the order of their first mention. Longer labels are tried
 * first and the text they cover is taken: "@Sales Lead" names the agent "Sales Lead", not also the
 * agent "Sales".
 */
export function agentsMentionedIn<A extends ShellAgent>(text: string, agents: readonly A[]): A[] {
  return text.includes("@") ? mentionsIn(text, mentionables(agents)) : [];
}

const last = <T>(list: readonly T[]): T | undefined => list[list.length - 1];

function taggedAgent<A extends ShellAgent>(message: OwnerMessage, agents: readonly A[]): TurnOwner | null {
  let owner: A | undefined;
  let handoff = false;
  for (const tag of message.tags ?? []) {
    const name = tag[0];
    if (name !== AGENT_OWNER_TAG && name !== HANDOFF_TAG) continue;
    const value = tag[1];
    if (name === HANDOFF_TAG && typeof value === "string" && value.trim() !== "") handoff = true;
    owner ??= agents.find((agent) => agentMatchesPubkey(agent, value));
  }
  return owner ? { ...owner, source: handoff ? "handoff" : "derived" } : null;
}

// The owner read from the messages does not depend on the draft: it is kept for the last list of
// messages and agents, so a keystroke costs a look at the draft only.
const fromMessages = new WeakMap<readonly OwnerMessage[], { agents: readonly ShellAgent[]; owner: TurnOwner | null }>();

function ownerFromMessages<A extends ShellAgent>(messages: readonly OwnerMessage[], agents: readonly A[]): TurnOwner | null {
  const kept = fromMessages.get(messages);
  if (kept && kept.agents === agents) return kept.owner;
  const candidates = mentionables(agents);
  let owner: TurnOwner | null = null;
  for (let i = messages.length - 1; i >= 0 && owner === null; i -= 1) {
    const message = messages[i] as OwnerMessage;
    owner = taggedAgent(message, agents);
    if (owner) break;
    const mentioned = last(mentionsIn(message.content, candidates));
    if (mentioned) owner = { ...mentioned, source: "mention" };
  }
  fromMessages.set(messages, { agents, owner });
  return owner;
}

/**
 * Who owns the next turn, first that applies: the agent last named in the draft; the stored
 * override while its agent is still here; the only agent; none without agents; else, from the
 * newest message back, the first that names an owner in its tags or mentions an agent.
 */
export function mentionedAgent<A extends ShellAgent>(
  draft: string | null | undefined,
  override: TurnOwner | null | undefined,
  messages: readonly OwnerMessage[],
  agents: readonly A[],
): TurnOwner | null {
  const named = last(agentsMentionedIn(draft ?? "", agents));
  if (named) return { ...named, source: "mention" };
  if (override) {
    const present = agents.find((agent) => agent.id === override.id);
    if (present) return { ...present, source: override.source };
  }
  if (agents.length === 1) return { ...(agents[0] as A), source: "sole" };
  if (agents.length === 0) return null;
  const owner = ownerFromMessages(messages, agents);
  return owner ? { ...owner } : null;
}

/** ["p", key] and ["agent-owner", key]; none without an owner key. */
export function turnOwnerTags(owner: Pick<ShellAgent, "pubkey"> | null | undefined): string[][] {
  const key = keyOf(owner?.pubkey);
  return key === "" ? [] : [["p", key], [AGENT_OWNER_TAG, key]];
}

/** ["p", key], ["agent-owner", key] and ["handoff", key]. */
export function handOffTags(agent: Pick<ShellAgent, "pubkey">): string[][] {
  const key = keyOf(agent.pubkey);
  return [["p", key], [AGENT_OWNER_TAG, key], [HANDOFF_TAG, key]];
}

export function handedToText(agent: Pick<ShellAgent, "label">): string {
  return `Handed to ${agent.label}.`;
}

/** A presenter bot owns the turn: a channel send also goes to it as a presenter turn. */
export function isPresenterPlane(owner: Pick<ShellAgent, "plane"> | null | undefined): boolean {
  return owner?.plane === "presenter";
}
