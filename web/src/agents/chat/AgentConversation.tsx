// An agent's conversation on the chat panel: a presenter bot's thread, or the built-in agent's
// relay conversation (BuiltinAgentConversation), named and described as the bot is.
import { useMemo, type ReactNode } from "react";
import { agentTurnsToRows, aggregateReactions, type AgentTurn, type AgentTurnStep, type ChatRow, type ReactionInput, type ToolStep } from "../../chat/chatRows";
import { BUILTIN_AGENT_ID } from "../../chat/agentIdentity";
import { mergeAgentStream, type AgentStream } from "../../chat/agentStream";
import { agentNameOf } from "../presenterBotEntries";
import type { PresenterBot } from "../presenterTypes";
import { AgentChatPanel } from "./AgentChatPanel";
import type { AgentSendHandler } from "./usePanelSend";

export const PRESENTER_OFFLINE_HINT = "Start presenter-api on :8798 to talk to Ostra.";
export const BUILTIN_OFFLINE_HINT = "Connect to the community relay to talk to Ostra.";
export const COMMUNITY_AGENT_TITLE = "Community agent";

/** A presenter bot, or a record of the same fields (the built-in agent's). */
export type AgentConversationBot = Pick<PresenterBot, "id" | "name"> &
  Partial<Omit<PresenterBot, "id" | "name" | "messages" | "liveSteps">> & { messages?: readonly AgentTurn[]; liveSteps?: readonly AgentTurnStep[] };

export interface AgentConversationProps {
  bot: AgentConversationBot | null | undefined;
  loading?: boolean;
  sending?: boolean;
  sendError?: string | null;
  connected: boolean;
  /** Default: connected and a bot present. */
  canSend?: boolean;
  working?: boolean;
  /** Default: the bot's own messages. */
  turns?: readonly AgentTurn[];
  offlineHint?: string;
  headerActions?: ReactNode;
  tenantUrl?: string | null;
  ownLabel?: string;
  /** Relay reactions on the turns, summed up for the member's own key. */
  reactionEvents?: readonly ReactionInput[];
  ownAuthorId?: string | null;
  onSend?: AgentSendHandler;
  /** A failing promise takes the reaction back (see `AgentChatPanel`). */
  onReact?: (row: ChatRow, emoji: string) => void | Promise<unknown>;
  onTitleClick?: () => void;
  approvalSlot?: ReactNode;
  /**
   * The page's live agent stream, shown after the turns while it streams into `channelId` (the
   * conversation's relay channel) of the community `sessionKey` and its final message is not in.
   */
  liveStream?: { stream: AgentStream | null; channelId: string | null | undefined; sessionKey: string | null | undefined };
}

const NO_TURNS: readonly AgentTurn[] = Object.freeze([]);

function liveStepsOf(steps: readonly AgentTurnStep[] | undefined): ToolStep[] | undefined {
  return steps?.map((step) => {
    const shown: ToolStep = { id: step.id, name: step.name, label: step.name, status: step.status || (step.ok === false ? "fail" : "done") };
    if (step.detail !== undefined) shown.detail = step.detail;
    if (step.ok !== undefined) shown.ok = step.ok;
    return shown;
  });
}

export function AgentConversation({
  bot,
  loading = false,
  sending = false,
  sendError,
  connected,
  canSend,
  working = false,
  turns,
  offlineHint = PRESENTER_OFFLINE_HINT,
  headerActions,
  tenantUrl,
  ownLabel = "",
  reactionEvents,
  ownAuthorId,
  onSend,
  onReact,
  onTitleClick,
  approvalSlot,
  liveStream,
}: AgentConversationProps) {
  const name = agentNameOf(bot?.name ?? "Agent");
  const source = turns ?? bot?.messages ?? NO_TURNS;
  const turnRows = useMemo(() => {
    const built = agentTurnsToRows(source, name, ownLabel);
    if (!reactionEvents) return built;
    const summaries = aggregateReactions(reactionEvents, ownAuthorId);
    return built.map((row) => {
      const reactions = summaries.get(row.id);
      return reactions ? { ...row, reactions } : row;
    });
  }, [source, name, ownLabel, reactionEvents, ownAuthorId]);
  const stream = liveStream?.stream ?? null;
  const streamChannelId = liveStream?.channelId;
  const streamSessionKey = liveStream?.sessionKey;
  const rows = useMemo(
    () => (stream === null ? turnRows : mergeAgentStream(turnRows, stream, streamChannelId, streamSessionKey)),
    [turnRows, stream, streamChannelId, streamSessionKey],
  );
  const liveSteps = useMemo(() => liveStepsOf(bot?.liveSteps), [bot?.liveSteps]);
  const busy = working || sending || bot?.busy === true || bot?.activity === "working";

  return (
    <AgentChatPanel
      testId="presenter-chat"
      title={name}
      subtitle={bot?.title?.trim() || COMMUNITY_AGENT_TITLE}
      headerActions={headerActions}
      rows={rows}
      rowsLoading={connected && loading && rows.length === 0}
      connected={connected}
      offlineHint={offlineHint}
      working={busy}
      workingLabel={`${name} is working`}
      workingTestId="presenter-chat-working"
      liveSteps={liveSteps}
      canSend={canSend ?? (connected && Boolean(bot))}
      sending={sending}
      sendError={sendError}
      inputTestId="presenter-chat-input"
      sendTestId="presenter-chat-send"
      tenantUrl={tenantUrl}
      ownLabel={ownLabel}
      onSend={onSend}
      onReact={onReact}
      onTitleClick={onTitleClick}
      approvalSlot={approvalSlot}
    />
  );
}

export interface BuiltinAgentConversationProps extends Omit<AgentConversationProps, "bot" | "offlineHint"> {
  /** The built-in agent's display name. */
  displayName: string;
}

/** The built-in agent's conversation: its fixed bot record, working while the agent works. */
export function BuiltinAgentConversation({ displayName, working = false, ...rest }: BuiltinAgentConversationProps) {
  const bot = useMemo<AgentConversationBot>(
    () => ({
      id: BUILTIN_AGENT_ID,
      threadId: BUILTIN_AGENT_ID,
      name: displayName,
      title: COMMUNITY_AGENT_TITLE,
      description: "",
      unread: false,
      busy: working,
      activity: working ? "working" : "idle",
      messages: NO_TURNS,
    }),
    [displayName, working],
  );
  return <AgentConversation {...rest} bot={bot} working={working} offlineHint={BUILTIN_OFFLINE_HINT} />;
}
