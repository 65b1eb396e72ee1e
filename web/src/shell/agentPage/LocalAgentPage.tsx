// The built-in agent's session on a local community while the relay is down: its chat runs on
// this computer's agent harness instead, each task sent as a harness turn with the member's role.
import { useCallback, type ReactNode } from "react";
import type { Harness } from "../../agents/useHarness";
import type { MediaAttachment } from "../../chat/events";
import { buildMessageContent } from "../../chat/tags";
import { BotChatScreen } from "../../directory/BotChatScreen";

export interface LocalAgentPageProps {
  harness: Pick<Harness, "activeBot" | "botsLoading" | "sending" | "sendError" | "computerState" | "sendTurn">;
  /** The member's effective application role, sent with every turn. */
  role: string;
  headerActions: ReactNode;
  tenantUrl: string;
  ownLabel: string;
  /** Opens the profile editor of the agent ("zezi-voz"). */
  onOpenProfile: () => void;
}

export function LocalAgentPage({ harness, role, headerActions, tenantUrl, ownLabel, onOpenProfile }: LocalAgentPageProps) {
  const { sendTurn } = harness;
  const send = useCallback(
    (text: string, attachments?: MediaAttachment[]) => sendTurn(buildMessageContent(text, attachments ?? []).content, role),
    [sendTurn, role],
  );
  return (
    <BotChatScreen
      activeBot={harness.activeBot}
      botsLoading={harness.botsLoading}
      sending={harness.sending}
      sendError={harness.sendError}
      computerWorking={harness.computerState === "working"}
      headerActions={headerActions}
      tenantUrl={tenantUrl}
      selfLabel={ownLabel}
      onSend={send}
      onTitleClick={onOpenProfile}
    />
  );
}
