// The built-in agent's chat when it runs on this computer's agent harness (no relay): the
// harness transcript of the active bot on the agent chat panel.
import { useMemo, type ReactNode } from "react";
import { transcriptToChatRows, transcriptToolSteps, type TranscriptEntry } from "../../chat/chatRows";
import { AgentChatPanel } from "./AgentChatPanel";
import type { AgentSendHandler } from "./usePanelSend";
import type { HarnessBot } from "../harnessClient";
import { BUILTIN_AGENT_NAME } from "../../chat/agentIdentity";

/** What the screen reads of the harness's active bot. */
export type BotChatBot = Pick<HarnessBot, "messages" | "busy">;

export interface BotChatScreenProps {
  activeBot: BotChatBot | null | undefined;
  botsLoading: boolean;
  sending: boolean;
  sendError?: string | null;
  computerWorking: boolean;
  headerActions?: ReactNode;
  tenantUrl?: string | null;
  selfLabel?: string;
  onSend: AgentSendHandler;
  onTitleClick?: () => void;
}

export const BOT_CHAT_SUBTITLE = "Agent session · computer harness";
export const BOT_CHAT_EMPTY_HINT = "Send a task — the agent runs on the isolated computer in the panel.";

export function BotChatScreen({
  activeBot,
  botsLoading,
  sending,
  sendError,
  computerWorking,
  headerActions,
  tenantUrl,
  selfLabel = "",
  onSend,
  onTitleClick,
}: BotChatScreenProps) {
  // The harness's entries as its transcript reader takes them; it checks every field it reads.
  const messages = activeBot?.messages as readonly TranscriptEntry[] | undefined;
  const rows = useMemo(() => transcriptToChatRows(messages, BUILTIN_AGENT_NAME, selfLabel), [messages, selfLabel]);
  const liveSteps = useMemo(() => transcriptToolSteps(messages), [messages]);
  return (
    <AgentChatPanel
      testId="zezi-voz-screen"
      title={BUILTIN_AGENT_NAME}
      subtitle={BOT_CHAT_SUBTITLE}
      headerActions={headerActions}
      rows={rows}
      rowsLoading={botsLoading && rows.length === 0}
      loadingTestId="zezi-voz-loading"
      emptyHint={BOT_CHAT_EMPTY_HINT}
      working={sending || computerWorking || activeBot?.busy === true}
      workingLabel={`${BUILTIN_AGENT_NAME} is working`}
      workingTestId="zezi-voz-working"
      liveSteps={liveSteps}
      canSend={!sending}
      sending={sending}
      sendError={sendError}
      inputTestId="zezi-voz-composer-input"
      sendTestId="zezi-voz-composer-send"
      placeholder="Ask the agent…"
      tenantUrl={tenantUrl}
      ownLabel={selfLabel}
      onSend={onSend}
      onTitleClick={onTitleClick}
    />
  );
}
