// The voice call in the shell's content: the agent of the agent view on screen, its newest reply
// (of the turns that view shows), its working flag and the way a spoken turn reaches it, as a
// typed one would.
import { useCallback } from "react";
import { lastSpeakableReply, type SpokenReply } from "../agents/call/speakable";
import { LazyVoiceCallPanel } from "../agents/call/LazyVoiceCallPanel";
import { agentNameOf } from "../agents/presenterBotEntries";
import { BUILTIN_AGENT_NAME, BUILTIN_AGENT_PUBKEYS, LEGACY_GROK_BOT_ID, normalizeAgentDisplayName } from "../chat/agentIdentity";
import { sendToBuiltinAgent } from "./agentPage/BuiltinAgentPage";
import { builtinAgentDisplayName } from "./agentPage/builtinAgent";
import { presenterBotTurns } from "./agentPage/ShellPresenterBotPage";
import { isRemoteTenant } from "../platform/serviceConfig";
import { transcriptToChatRows, type TranscriptEntry } from "../chat/chatRows";
import { agentTurnsFromMessages } from "../agents/bots/agentTurns";
import { isBuiltinBotPage, showsBuiltinAgentConversation } from "./ShellAgentPages";
import type { Shell } from "./shell";

export interface VoiceCallFeed {
  botName: string;
  working: boolean;
  lastReply: SpokenReply | null;
  /** Which agent's conversation: another one starts the call with its last reply heard. */
  conversation: string;
  /** Its turns are still loading: what arrives meanwhile is history. */
  historyLoading: boolean;
  canSend: boolean;
  send: (text: string) => Promise<unknown>;
}

const NO_SEND = () => Promise.resolve();

/**
 * A presenter bot's page: the presenter's selected bot and the turns its page shows. With the
 * relay the spoken turn goes to the bot's channel first, then to the presenter with that channel;
 * without it only to the presenter, and it is kept to be sent to the bot's channel once there is one.
 */
function presenterFeed(shell: Shell): VoiceCallFeed {
  const { presenter } = shell.presenter;
  const { connected, bots, relay, state } = shell;
  const bot = presenter.selectedBot;
  const turns = bot ? presenterBotTurns(bot, relay, bots.communityHost) : [];
  const send = async (text: string) => {
    if (!bot) return presenter.sendTurn(text);
    if (!connected) {
      await presenter.sendTurn(text, { botId: bot.id });
      bots.rememberTypedText(bot.id, text);
      return;
    }
    const channelId = await bots.ensureBotChannel(bot);
    await relay.sendMessageToChannel(channelId, text);
    state.bumpRefresh();
    await presenter.sendTurn(text, { botId: bot.id, channelId });
  };
  return {
    botName: normalizeAgentDisplayName(agentNameOf(bot?.name)),
    working: presenter.sending || bot?.busy === true || bot?.activity === "working",
    lastReply: lastSpeakableReply(turns),
    conversation: `bot:${bot?.id ?? ""}`,
    historyLoading: presenter.botsLoading || (connected && relay.messagesLoading),
    canSend: presenter.connected,
    send,
  };
}

/**
 * The built-in agent's conversation, on its channel route or its bot page. In its session on a
 * community of this computer the turn goes to the local harness; else as a typed one does.
 */
function builtinFeed(shell: Shell): VoiceCallFeed {
  const { conversations, relay, state, agentWorking, router, routeChannel, desk } = shell;
  const channel = router.route.view === "channel" ? routeChannel : null;
  const ownKey = relay.publicKey;
  const messages = conversations.getChannelMessages(channel ?? LEGACY_GROK_BOT_ID);
  const turns = agentTurnsFromMessages(messages, ownKey, BUILTIN_AGENT_PUBKEYS, (key) => conversations.resolveAuthorLabel(key, ownKey));
  const localSession = shell.conversationKind === "builtin-agent" && !isRemoteTenant(shell.tenantUrl);
  const deps = {
    routeChannel: channel,
    startWorking: agentWorking.startWorking,
    onSendError: agentWorking.onSendError,
    agentCreation: shell.presenter.presenter,
    sendChannelMessage: conversations.sendChannelMessage,
    onWritten: state.bumpRefresh,
  };
  return {
    botName: normalizeAgentDisplayName(builtinAgentDisplayName(shell.directoryBots.data)),
    working: agentWorking.botWorking || desk.harnessBusy,
    lastReply: lastSpeakableReply(turns),
    conversation: `builtin:${channel ?? LEGACY_GROK_BOT_ID}`,
    historyLoading: shell.connected && relay.messagesLoading,
    canSend: localSession || shell.connected,
    send: localSession ? (text) => desk.harness.sendTurn(text, shell.effectiveRole) : (text) => sendToBuiltinAgent(deps, text),
  };
}

/**
 * The local agent screen (the built-in agent's session on this computer's community without its
 * relay): the harness transcript that screen shows, and the turn to the harness.
 */
function localHarnessFeed(shell: Shell): VoiceCallFeed {
  const { harness } = shell.desk;
  const bot = harness.activeBot;
  const rows = transcriptToChatRows(bot?.messages as readonly TranscriptEntry[] | undefined, BUILTIN_AGENT_NAME, "");
  const turns = rows.map((row) => ({ id: row.id, role: row.align === "other" ? "bot" : "user", text: row.text }));
  return {
    botName: normalizeAgentDisplayName(builtinAgentDisplayName(shell.directoryBots.data)),
    working: shell.desk.harnessBusy,
    lastReply: lastSpeakableReply(turns),
    conversation: `harness:${bot?.id ?? ""}`,
    historyLoading: harness.botsLoading,
    canSend: true,
    send: (text) => harness.sendTurn(text, shell.effectiveRole),
  };
}

const CLOSED: VoiceCallFeed = { botName: "", working: false, lastReply: null, conversation: "", historyLoading: false, canSend: false, send: NO_SEND };

/** What the call is fed with; nothing is worked out while the call is closed. */
export function voiceCallFeed(shell: Shell): VoiceCallFeed {
  if (!shell.state.callOpen) return CLOSED;
  if (shell.router.route.view === "bot" && !isBuiltinBotPage(shell)) return presenterFeed(shell);
  // The same screen the route shows: on the built-in agent's channel route without the relay of
  // a community on this computer, that is the harness's chat.
  if (shell.router.route.view === "channel" && shell.conversationKind === "builtin-agent" && !showsBuiltinAgentConversation(shell)) return localHarnessFeed(shell);
  return builtinFeed(shell);
}

export function ShellVoiceCall({ shell }: { shell: Shell }) {
  const { callOpen, setCallOpen } = shell.state;
  const feed = voiceCallFeed(shell);
  const end = useCallback(() => setCallOpen(false), [setCallOpen]);
  // Closing unmounts the call, which stops its microphone and speech.
  if (!callOpen) return null;
  return (
    <div className="pointer-events-none relative h-0 shrink-0">
      <div className="pointer-events-auto absolute right-4 bottom-24 z-40">
        <LazyVoiceCallPanel
          open
          botName={feed.botName}
          working={feed.working}
          lastReply={feed.lastReply}
          conversation={feed.conversation}
          historyLoading={feed.historyLoading}
          canSend={feed.canSend}
          send={feed.send}
          end={end}
        />
      </div>
    </div>
  );
}
