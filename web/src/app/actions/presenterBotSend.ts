// What a presenter bot's page does with the member's message: it goes to the bot's relay channel
// (found or made first), and only while a bot is selected and the relay is connected; otherwise
// the send fails with the reason.
import type { MediaAttachment } from "../../chat/events";
import { buildMessageContent } from "../../chat/tags";
import type { BotWithTurns } from "../../agents/bots";

export interface PresenterBotSendDeps {
  bot: BotWithTurns | null | undefined;
  /** The relay is connected (the presenter's own connection does not count). */
  connected: boolean;
  ensureBotChannel: (bot: BotWithTurns) => Promise<string>;
  send: (channelId: string, content: string, tags?: string[][]) => Promise<unknown>;
  bumpRefresh: () => void;
}

export const BOT_SEND_NEEDS_CHAT = "Connect to community chat to message this bot.";
export const BOT_SEND_NO_BOT = "This bot is not available.";

/**
 * Sends the message to the bot's channel. Without a bot or a relay connection nothing is sent and
 * the send fails with the reason, so the page keeps the draft and shows why.
 */
export async function sendToPresenterBot(text: string, attachments: readonly MediaAttachment[], deps: PresenterBotSendDeps): Promise<void> {
  const { bot } = deps;
  if (!bot) throw new Error(BOT_SEND_NO_BOT);
  if (!deps.connected) throw new Error(BOT_SEND_NEEDS_CHAT);
  const { content, mediaTags } = buildMessageContent(text, attachments);
  const channelId = await deps.ensureBotChannel(bot);
  await deps.send(channelId, content, mediaTags);
  deps.bumpRefresh();
}
