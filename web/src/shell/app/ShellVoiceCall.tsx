// The voice call in the shell's content: the agent of the agent view on screen, its newest reply,
// its working flag and the way a spoken turn reaches it, as a typed one would.
import { useCallback } from "react";
import { lastSpeakableReply, type SpokenReply } from "../../agents/call/speakable";
import { LazyVoiceCallPanel } from "../../agents/call/LazyVoiceCallPanel";
import { agentNameOf } from "../../agents/presenterBotEntries";
import { BUILTIN_AGENT_PUBKEYS, LEGACY_GROK_BOT_ID, normalizeAgentDisplayName } from "../agentIdentity";
import { sendToBuiltinAgent } from "../agentPage/BuiltinAgentPage";
import { builtinAgentDisplayName } from "../agentPage/builtinAgent";
import { presenterBotTurns } from "../agentPage/ShellPresenterBotPage";
import { isRemoteTenant } from "../../platform/serviceConfig";
import { agentTurnsFromMessages } from "../bots/agentTurns";
import { isBuiltinBotPage } from "./ShellAgentPages";
import type { Shell } from "./shell";

export interface VoiceCallFeed {
  botName: string;
  working: boolean;
  lastReply: SpokenReply | null;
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
    canSend: localSession || shell.connected,
    send: localSession ? (text) => desk.harness.sendTurn(text, shell.effectiveRole) : (text) => sendToBuiltinAgent(deps, text),
  };
}

/** What the call is fed with; nothing is worked out while the call is closed. */
export function voiceCallFeed(shell: Shell): VoiceCallFeed {
  if (!shell.state.callOpen) return { botName: "", working: false, lastReply: null, canSend: false, send: NO_SEND };
  const presenterPage = shell.router.route.view === "bot" && !isBuiltinBotPage(shell);
  return presenterPage ? presenterFeed(shell) : builtinFeed(shell);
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
        <LazyVoiceCallPanel open botName={feed.botName} working={feed.working} lastReply={feed.lastReply} canSend={feed.canSend} send={feed.send} end={end} />
      </div>
    </div>
  );
}
