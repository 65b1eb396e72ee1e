// One row of the sidebar (a stream, a person or a bot) and the names under which the built-in
// agent's conversation is known.
import type { ChannelType, ChannelVisibility, PresenceStatus } from "./events";
import { BUILTIN_AGENT_ID, LEGACY_GROK_BOT_ID, LEGACY_SEED_BOT_ID, PLATFORM_BOT_ID } from "./agentIdentity";
import { isMachineIdentifier } from "./memberLabels";

export type ConversationKind = "stream" | "person" | "bot";

/** One sidebar row. */
export interface ConversationEntry {
  /** A relay channel id, or a placeholder id ("zezi-voz", "seed-…", "local-…", "tenant-member-…"). */
  id: string;
  /** The channel name; for a person the member's key (64 hexadecimal digits) or name. */
  name: string;
  /** The text shown. */
  label: string;
  kind: ConversationKind;
  subtitle?: string;
  presence?: PresenceStatus;
  about?: string;
  visibility?: ChannelVisibility;
  channelType?: ChannelType;
  /** Text of the last message. */
  lastMessagePreview?: string;
  /** Number of unread messages. */
  unreadCount?: number;
}

/** Every name the built-in agent's conversation goes by. */
export const BUILTIN_AGENT_ALIASES: readonly string[] = Object.freeze([
  PLATFORM_BOT_ID,
  BUILTIN_AGENT_ID,
  LEGACY_GROK_BOT_ID,
  LEGACY_SEED_BOT_ID,
]);

const ALIASES = new Set(BUILTIN_AGENT_ALIASES);

export function isBuiltinAgentAlias(name: string | null | undefined): boolean {
  return ALIASES.has((name ?? "").trim().toLowerCase());
}

/** A non-empty name that is one of the built-in agent's aliases or a machine identifier: never a display name. */
export function isAgentAliasOrMachineId(name: string | null | undefined): boolean {
  const text = (name ?? "").trim();
  return text !== "" && (isBuiltinAgentAlias(text) || isMachineIdentifier(text));
}

/** Lower case, every run of characters other than a-z and 0-9 as one "-", no "-" at either end; "bot" when nothing is left. */
export function slugifyBotName(name: string): string {
  const slug = name
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-|-$/g, "");
  return slug === "" ? "bot" : slug;
}
