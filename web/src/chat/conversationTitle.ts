// The titles of conversation headers: never an alias or a machine identifier where a name exists.
import { BUILTIN_AGENT_NAME } from "./agentIdentity";
import { isMachineIdentifier } from "./memberLabels";
import { isDmChannel } from "./channels";
import { isAgentAliasOrMachineId, isBuiltinAgentAlias, type ConversationEntry } from "./conversationEntry";

const trimmed = (value: unknown) => (typeof value === "string" ? value.trim() : "");

/** The title of an agent's conversation: a readable display name, else channel name, else the agent's name or "Bot". */
export function agentConversationTitle({ displayName, channelName }: { displayName?: string | null; channelName?: string | null }): string {
  const display = trimmed(displayName);
  if (display && !isAgentAliasOrMachineId(display)) return display;
  const channel = trimmed(channelName);
  if (channel && !isAgentAliasOrMachineId(channel)) return channel;
  if (isBuiltinAgentAlias(display) || isBuiltinAgentAlias(channel)) return BUILTIN_AGENT_NAME;
  return "Bot";
}

export type TitledEntry = Pick<ConversationEntry, "name" | "label" | "kind"> & Partial<Pick<ConversationEntry, "channelType">>;

/** The title of a conversation header for an entry (or none) and the live name of its channel. */
export function conversationTitle(entry: TitledEntry | null | undefined, liveName?: string | null): string {
  const live = trimmed(liveName);
  if (!entry) return live || "Inbox";
  const label = trimmed(entry.label);
  const name = trimmed(entry.name);
  if (isAgentAliasOrMachineId(label) || isAgentAliasOrMachineId(name)) {
    return agentConversationTitle({ channelName: name || label, displayName: live || label });
  }
  if (live && (isMachineIdentifier(label) || isMachineIdentifier(name) || isDmChannel(entry))) return live;
  if (entry.kind === "stream") return `#${label}`;
  return label;
}
