// Deleting a bot from the sidebar: the presenter removes it, then the member leaves the channels
// that were the bot's. The built-in agent cannot be deleted; every failure here is silent.
import { isBuiltinAgentId, isPlatformBotId } from "../../chat/agentIdentity";
import type { BotFields } from "../../agents/bots";

export interface DeleteBotDeps<B extends BotFields = BotFields> {
  /** The presenter's bots before the deletion. */
  presenterBots: readonly B[];
  deleteBot: (botId: string) => Promise<void>;
  connected: boolean;
  /** Every relay channel of the bot. */
  botChannelIds: (bot: B) => readonly string[];
  leaveChannel: (channelId: string) => Promise<void>;
  /** The bot's page is on screen now. */
  showsBotPage: (botId: string) => boolean;
  navigateHome: () => void;
}

export async function deleteBot<B extends BotFields>(botId: string, deps: DeleteBotDeps<B>): Promise<void> {
  if (isBuiltinAgentId(botId) || isPlatformBotId(botId)) return;
  const bot = deps.presenterBots.find((candidate) => candidate.id === botId);
  try {
    await deps.deleteBot(botId);
  } catch {
    return;
  }
  if (bot && deps.connected) {
    for (const channelId of deps.botChannelIds(bot)) deps.leaveChannel(channelId).catch(() => undefined);
  }
  if (deps.showsBotPage(botId)) deps.navigateHome();
}
