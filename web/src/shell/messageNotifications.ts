// Which new messages raise a desktop notification, for what reason and with which words: mentions
// of the member, the reasons and their switches, muted channels, quiet hours, the conversation on
// screen; and the pass over all known messages that sends each notification at most once.
import { isDmChannel, isPrivateConversation } from "../chat/channels";
import type { RelayChannel, RelayMessage } from "../chat/events";
import { isHistoricalMessage } from "../chat/relayHelpers";
import type { NotificationSettings, NotificationSounds } from "../platform/settings";
import { BUILTIN_AGENT_NAME, LEGACY_GROK_BOT_ID, LOCAL_AGENT_PUBKEY, PLATFORM_BOT_ID, TENANT_AGENT_PUBKEY } from "../chat/agentIdentity";
import { isMachineIdentifier } from "../chat/memberLabels";
import { NOTIFICATION_BODY_MAX_LENGTH, isQuietHours, type MessageNotification } from "./sentNotification";

export type NotificationReason = MessageNotification["reason"];
export type NotificationSoundKind = keyof NotificationSounds;

/** The sound switch of each reason ("sent" has none). */
export const NOTIFICATION_SOUND_KIND: Readonly<Record<NotificationReason, NotificationSoundKind | null>> = Object.freeze({
  dm: "dm",
  mention: "mention",
  channel: "channel",
  agent: "agent",
  needsYou: "agent",
  sent: null,
});

/** The switches where the settings lack one. */
export const DEFAULT_NOTIFICATION_SOUNDS: Readonly<NotificationSounds> = Object.freeze({ mention: true, dm: true, channel: false, agent: true });

/** How often a message's notification is tried before it is given up. */
export const MAX_NOTIFICATION_ATTEMPTS = 3;

const soundOf = (sounds: Partial<NotificationSounds> | null | undefined, kind: NotificationSoundKind): boolean =>
  typeof sounds?.[kind] === "boolean" ? (sounds[kind] as boolean) : DEFAULT_NOTIFICATION_SOUNDS[kind];

/** Whether a reason notifies at all: its own switch ("sent" always does). */
export function isReasonEnabled(reason: NotificationReason, sounds: Partial<NotificationSounds> | null | undefined): boolean {
  const kind = NOTIFICATION_SOUND_KIND[reason];
  return kind === null ? true : soundOf(sounds, kind);
}

/** Whether a reason's notification is heard. */
export function isSoundEnabled(reason: NotificationReason, sounds: Partial<NotificationSounds> | null | undefined): boolean {
  const kind = NOTIFICATION_SOUND_KIND[reason];
  return kind !== null && soundOf(sounds, kind);
}

// ---- mentions ----------------------------------------------------------------------------------

export interface SelfMentionInput {
  displayName?: string | null;
  pubkey?: string | null;
  profileNames?: readonly (string | null | undefined)[];
}

/** The names the member is mentioned by: the display name, the first 8 and 16 characters of the key, profile names. */
export function selfMentionAliases({ displayName, pubkey, profileNames = [] }: SelfMentionInput): string[] {
  const aliases: string[] = [];
  const add = (value: string | null | undefined) => {
    const text = (value ?? "").trim();
    if (text !== "" && !aliases.includes(text)) aliases.push(text);
  };
  add(displayName);
  const key = (pubkey ?? "").trim();
  if (key !== "") {
    add(key.slice(0, 8));
    add(key.slice(0, 16));
  }
  for (const name of profileNames) add(name);
  return aliases;
}

const BEFORE = String.raw`(?:^|[\s,.:;!?(\[{'"\x60])`;
const AFTER = String.raw`(?=$|[\s,.:;!?)\]}'"\x60])`;
const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** The aliases "@"-mentioned in the text, as written there, at word boundaries and in any case. */
export function findHumanMentions(text: string | null | undefined, aliases: readonly string[]): string[] {
  const content = text ?? "";
  if (content === "" || !content.includes("@")) return [];
  const found: string[] = [];
  for (const raw of aliases) {
    const alias = raw.trim();
    if (alias === "") continue;
    const match = new RegExp(`${BEFORE}@(${escapeRegExp(alias)})${AFTER}`, "iu").exec(content);
    if (match) found.push(match[1]!);
  }
  return found;
}

export type Mention = { kind: "human"; token: string } | { kind: "agent"; pubkey: string };

const HEX64 = /^[0-9a-f]{64}$/;

/** The human mentions of the content (each once, any case), then the agents named by "p" tags (each once). */
export function extractMentions({
  content,
  humanAliases,
  tags = [],
}: {
  content: string | null | undefined;
  humanAliases: readonly string[];
  tags?: readonly (readonly string[])[];
}): Mention[] {
  const mentions: Mention[] = [];
  const humans = new Set<string>();
  for (const token of findHumanMentions(content, humanAliases)) {
    if (humans.has(token.toLowerCase())) continue;
    humans.add(token.toLowerCase());
    mentions.push({ kind: "human", token });
  }
  const agents = new Set<string>();
  for (const tag of tags) {
    if (tag[0] !== "p" || typeof tag[1] !== "string") continue;
    const key = tag[1].trim().toLowerCase();
    if (!HEX64.test(key) || agents.has(key)) continue;
    agents.add(key);
    mentions.push({ kind: "agent", pubkey: key });
  }
  return mentions;
}

/** The text "@"-mentions one of the member's aliases. */
export function mentionsSelf(text: string | null | undefined, aliases: readonly string[]): boolean {
  if ((text ?? "").trim() === "" || aliases.length === 0) return false;
  const own = new Set(aliases.map((alias) => alias.trim().toLowerCase()));
  return findHumanMentions(text, aliases).some((token) => own.has(token.toLowerCase()));
}

// ---- one message -------------------------------------------------------------------------------

const AGENT_KEYS = new Set([LOCAL_AGENT_PUBKEY.toLowerCase(), TENANT_AGENT_PUBKEY.toLowerCase()]);

/** Why a message concerns the member, or null for the member's own. */
export function notificationReason(
  message: Pick<RelayMessage, "pubkey" | "content" | "channelId">,
  { ownPubkey, channel, aliases }: { ownPubkey: string | null | undefined; channel: RelayChannel | undefined; aliases: readonly string[] },
): NotificationReason | null {
  const author = message.pubkey.trim().toLowerCase();
  if (author !== "" && author === (ownPubkey ?? "").trim().toLowerCase()) return null;
  if (!channel || isDmChannel(channel) || isPrivateConversation(channel)) return "dm";
  if (mentionsSelf(message.content, aliases)) return "mention";
  if (AGENT_KEYS.has(author)) return "agent";
  return "channel";
}

export interface NotifyContext {
  settings: NotificationSettings;
  now: Date;
  /** The page is visible. */
  visible: boolean;
  threadFocused: boolean;
  activeChannelId: string | null | undefined;
}

/** Whether a message with that reason, in that channel, is shown now. */
export function shouldNotifyMessage(reason: NotificationReason | null, channelId: string, ctx: NotifyContext): boolean {
  const { settings } = ctx;
  if (!settings.desktopEnabled || isQuietHours(settings.quietHours, ctx.now)) return false;
  if (settings.mutedChannelIds.includes(channelId)) return false;
  if (reason === null || !isReasonEnabled(reason, settings.sounds)) return false;
  if (reason === "agent" && ctx.visible) return false;
  const viewing = ctx.visible && ctx.threadFocused && !!ctx.activeChannelId && ctx.activeChannelId === channelId;
  return !(viewing && !settings.notifyWhileViewing);
}

function firstCharacters(text: string, max: number): string {
  const characters = Array.from(text);
  return characters.length <= max ? text : characters.slice(0, max).join("");
}

/** The label a notification names a channel by. */
export function notificationChannelLabel(reason: NotificationReason, channel: RelayChannel | undefined, label: string | null | undefined): string {
  const text = (label ?? "").trim() || (channel?.name ?? "").trim() || (reason === "dm" ? "DM" : "Channel");
  return isMachineIdentifier(text) || text.toLowerCase() === "dm" ? "Direct message" : text;
}

/** The words of a new-message notification. */
export function messageNotification(
  reason: Exclude<NotificationReason, "needsYou" | "sent">,
  message: Pick<RelayMessage, "content" | "channelId">,
  channel: RelayChannel | undefined,
  label?: string | null,
): MessageNotification {
  const body = firstCharacters(message.content.trim(), NOTIFICATION_BODY_MAX_LENGTH) || "New message";
  const name = notificationChannelLabel(reason, channel, label);
  const channelId = message.channelId;
  switch (reason) {
    case "dm":
      return { reason, title: name, body, channelId };
    case "mention":
      return { reason, title: `Mention in #${name}`, body, channelId };
    case "agent":
      return { reason, title: `${BUILTIN_AGENT_NAME} replied`, body, channelId, botId: PLATFORM_BOT_ID };
    case "channel":
      return { reason, title: `#${name}`, body, channelId };
  }
}

/** The "needs you" notification of a bot. */
export function needsYouNotification(botName: string | null | undefined, helpReason: string | null | undefined): MessageNotification {
  const name = (botName ?? "").trim() || BUILTIN_AGENT_NAME;
  return {
    reason: "needsYou",
    title: `${name} needs you`,
    body: (helpReason ?? "").trim() || `${BUILTIN_AGENT_NAME} is waiting for your input.`,
    botId: LEGACY_GROK_BOT_ID,
  };
}

// ---- the pass over new messages ----------------------------------------------------------------

export interface NotificationPassInput extends Omit<NotifyContext, "settings"> {
  settings: NotificationSettings;
  ownPubkey: string | null | undefined;
  displayName: string | null | undefined;
  channels: readonly RelayChannel[];
  messagesByChannel: ReadonlyMap<string, readonly RelayMessage[]>;
  /** Channel id to the label the shell shows. */
  channelLabels?: ReadonlyMap<string, string> | Readonly<Record<string, string>> | null;
  /** When notifications began for this community (ms). */
  connectedAtMs: number;
}

export interface NotificationPassEffects {
  send(notification: MessageNotification): Promise<boolean>;
  playTone(reason: NotificationReason): void;
  /** Another pass is wanted (a failed notification is to be tried again). */
  retry(): void;
}

/** The ids handled (notified, or not to be) and the failed attempts of the others. */
export interface NotificationMemory {
  notified: Set<string>;
  attempts: Map<string, number>;
  /**
   * Message lists whose every id was handled by an earlier pass: lists are replaced, never changed
   * in place, so such a list is skipped whole. Forgotten when an id is unmarked.
   */
  scanned?: WeakSet<readonly RelayMessage[]>;
  /** The size of `notified` after the last pass; a smaller one means ids were forgotten meanwhile. */
  handledCount?: number;
}

function labelOf(labels: NotificationPassInput["channelLabels"], id: string): string | undefined {
  if (!labels) return undefined;
  if (labels instanceof Map) return labels.get(id);
  const record = labels as Readonly<Record<string, string>>;
  return Object.hasOwn(record, id) ? record[id] : undefined;
}

/**
 * Looks at every message not handled yet: history and messages that do not notify are only
 * marked; the others are marked before their notification is sent, so an overlapping pass never
 * sends one twice. A failed notification is unmarked for a later pass and a retry asked for; after
 * the third failure it stays marked, so a desktop that cannot show notifications is not sent every
 * old message again with each new one.
 */
export function runNotificationPass(input: NotificationPassInput, memory: NotificationMemory, effects: NotificationPassEffects): void {
  const { notified, attempts } = memory;
  if (!memory.scanned || notified.size < (memory.handledCount ?? 0)) memory.scanned = new WeakSet();
  const scanned = memory.scanned;
  let channelsById: Map<string, RelayChannel> | undefined;
  let aliases: string[] | undefined;
  for (const [channelId, messages] of input.messagesByChannel) {
    if (scanned.has(messages)) continue;
    scanned.add(messages);
    for (let i = 0; i < messages.length; i++) {
      const message = messages[i]!;
      if (notified.has(message.id)) continue;
      notified.add(message.id);
      if (isHistoricalMessage({ createdAt: message.createdAt, connectedAtMs: input.connectedAtMs })) continue;
      channelsById ??= new Map(input.channels.map((channel) => [channel.id, channel]));
      const channel = channelsById.get(channelId);
      aliases ??= selfMentionAliases({ displayName: input.displayName, pubkey: input.ownPubkey });
      const reason = notificationReason(message, { ownPubkey: input.ownPubkey, channel, aliases });
      if (reason === null || reason === "needsYou" || reason === "sent" || !shouldNotifyMessage(reason, channelId, input)) continue;
      const notification = messageNotification(reason, { ...message, channelId }, channel, labelOf(input.channelLabels, channelId));
      const id = message.id;
      const settle = (shown: boolean) => {
        if (shown) {
          attempts.delete(id);
          if (isSoundEnabled(reason, input.settings.sounds)) effects.playTone(reason);
          return;
        }
        const count = (attempts.get(id) ?? 0) + 1;
        attempts.set(id, count);
        if (count >= MAX_NOTIFICATION_ATTEMPTS) return;
        notified.delete(id);
        memory.scanned = new WeakSet();
        effects.retry();
      };
      void effects.send(notification).then(settle, () => settle(false));
    }
  }
  memory.handledCount = notified.size;
}

// ---- a bot that needs the member ----------------------------------------------------------------

export interface AttentionBot {
  id: string;
  name?: string | null;
  unread?: boolean | null;
}

/** A message of the harness's bot as the harness gives it (any other fields it carries included). */
export interface AttentionMessage {
  readonly [field: string]: unknown;
  role?: unknown;
  kind?: unknown;
}

/** Bot id to its computer control: `helpReason` says why it waits for the member. */
export type ComputerControlMap = Readonly<Record<string, unknown>>;

/** Why the bot waits for the member, as its computer control says. */
export function helpReasonOf(control: ComputerControlMap | null | undefined, botId: string): string | undefined {
  const entry = control && Object.hasOwn(control, botId) ? control[botId] : undefined;
  if (typeof entry !== "object" || entry === null) return undefined;
  const reason = (entry as { helpReason?: unknown }).helpReason;
  return typeof reason === "string" && reason.trim() !== "" ? reason : undefined;
}

/** The bot is unread, its computer control asks for help, or its last message offers options. */
export function botNeedsAttention(
  bot: AttentionBot | null | undefined,
  messages: readonly AttentionMessage[] | null | undefined,
  control: ComputerControlMap | null | undefined,
): boolean {
  if (!bot) return false;
  if (bot.unread === true || helpReasonOf(control, bot.id) !== undefined) return true;
  const last = messages?.[messages.length - 1];
  return last?.role === "bot" && last.kind === "options";
}
