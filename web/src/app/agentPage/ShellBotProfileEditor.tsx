// The bot profile editor as the shell opens it: for a bot id from the sidebar or a conversation's
// header, found among the bot entries, the conversation entries or the presenter's bots; shown
// only for a bot. A rename is shared with the page and the directory.
import { BotProfileEditor } from "../../agents/profile/BotProfileEditor";
import { shareBotDisplayName } from "../../agents/profile/shareBotDisplayName";
import { agentNameOf, presenterBotsToEntries, type PresenterBotFields } from "../../agents/presenterBotEntries";
import { builtinAgentEntry } from "../../chat/sidebarEntries";
import type { ConversationEntry } from "../../chat/conversationEntry";
import { LEGACY_GROK_BOT_ID } from "../../chat/agentIdentity";

/** The entry the editor opens for the id: a bot entry first, else a presenter bot's; none for anything but a bot. */
export function botProfileEntryFor(
  botId: string | null | undefined,
  botEntries: readonly ConversationEntry[],
  entries: readonly ConversationEntry[],
  presenterBots: readonly PresenterBotFields[],
): ConversationEntry | undefined {
  if (!botId) return undefined;
  const entry = botEntries.find((e) => e.id === botId) ?? entries.find((e) => e.id === botId);
  if (entry) return entry.kind === "bot" ? entry : undefined;
  const bot = presenterBots.find((b) => b.id === botId);
  // The built-in agent's entry is listed only once the relay shows the member's content; its
  // editor opens before that too.
  if (!bot) return botId === LEGACY_GROK_BOT_ID ? builtinAgentEntry() : undefined;
  // The presenter's copy of the built-in agent has no sidebar entry of its own.
  return presenterBotsToEntries([bot])[0] ?? { id: bot.id, name: bot.name, label: agentNameOf(bot.name), kind: "bot", subtitle: bot.title?.trim() || "Agent" };
}

export interface ShellBotProfileEditorProps {
  entry: ConversationEntry | undefined;
  memberKey: string | null | undefined;
  tenantUrl: string;
  onClose: () => void;
  /** After each save: the shell refreshes its lists. */
  onSaved: () => void;
}

export function ShellBotProfileEditor({ entry, memberKey, tenantUrl, onClose, onSaved }: ShellBotProfileEditorProps) {
  if (!entry) return null;
  return (
    <BotProfileEditor
      entry={entry}
      memberKey={memberKey}
      onClose={onClose}
      onSaved={onSaved}
      onShareDisplayName={(name) => void shareBotDisplayName(entry.id, name, memberKey, tenantUrl)}
    />
  );
}
