// What a presenter bot's page does with the member's message: it goes to the bot's relay channel
// (found or made first), and only while a bot is selected and the relay is connected.
import type { MediaAttachment } from "../../chat/events";
import { buildMessageContent } from "../../chat/tags";
import type { BotWithTurns } from "../bots";

export interface PresenterBotSendDeps {
  bot: BotWithTurns | null | undefined;
  /** The relay is connected (the presenter's own connection does not count). */
  connected: boolean;
  ensureBotChannel: (bot: BotWithTurns) => Promise<string>;
  send: (channelId: string, content: string, tags?: string[][]) => Promise<unknown>;
  bumpRefresh: () => void;
}

/** Sends the message to the bot's channel; does nothing without a bot or a relay connection. */
export async function sendToPresenterBot(text: string, attachments: readonly MediaAttachment[], deps: PresenterBotSendDeps): Promise<void> {
  const { bot } = deps;
  if (!bot || !deps.connected) return;
  const { content, mediaTags } = buildMessageContent(text, attachments);
  const channelId = await deps.ensureBotChannel(bot);
  await deps.send(channelId, content, mediaTags);
  deps.bumpRefresh();
}
