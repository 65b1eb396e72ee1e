// The chat surface of every agent conversation: a header, the message list with the agent's
// working widget, an approval slot, and the composer with its attachments. The pending own
// message is shown as a row of its own until the conversation's rows bring it back.
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { normalizeReactionEmoji } from "../../chat/channels";
import type { ChatRow, ToolStep } from "../../chat/chatRows";
import { cn } from "../../platform/ui/cn";
import { AttachmentChips } from "../../shell/composer/ChannelComposerFooter";
import { Composer } from "../../shell/composer/Composer";
import { composerPlaceholder, type MentionCandidate } from "../../shell/composer/composerText";
import { REACTION_FAILED_TEXT } from "../../shell/conversation/ChannelScreen";
import { ChatMessageList } from "../../shell/conversation/ChatMessageList";
import { errorText } from "../../directory/panels/panelText";
import { NO_OVERRIDES, panelRows, withReactionOverride, withoutReactionOverride, type ReactionOverrides } from "./panelRows";
import { usePanelSend, type AgentSendHandler } from "./usePanelSend";

export const DEFAULT_EMPTY_HINT = "Send a task — the agent replies in this thread.";
export const DEFAULT_PLACEHOLDER = "Message the agent…";
export const DEFAULT_OFFLINE_TEXT = "Connect to talk to the agent.";
export const CONNECTING_TO_AGENT_TEXT = "Connecting to agent…";

export interface AgentChatPanelProps {
  /** Prefix of the panel's own test ids (default "agent-chat"). */
  testId?: string;
  title?: string;
  subtitle?: string;
  /** Replaces the whole header. */
  header?: ReactNode;
  headerActions?: ReactNode;
  rows: readonly ChatRow[];
  rowsLoading?: boolean;
  connected?: boolean;
  offlineHint?: string;
  emptyHint?: string;
  working?: boolean;
  workingLabel?: string;
  workingTestId?: string;
  liveSteps?: readonly ToolStep[];
  loadingTestId?: string;
  canSend: boolean;
  sending?: boolean;
  sendError?: string | null;
  inputTestId?: string;
  sendTestId?: string;
  placeholder?: string;
  /** The composer's placeholder when sending is not possible. */
  disabledHint?: string;
  mentionCandidates?: readonly MentionCandidate[];
  tenantUrl?: string | null;
  /** The member's own label, on the pending row. */
  ownLabel?: string;
  onSend?: AgentSendHandler;
  /**
   * Called with the row and the normalised emoji once the change is shown; when the returned
   * promise fails, the change is taken back and the failure shown as a failed send is.
   */
  onReact?: (row: ChatRow, emoji: string) => void | Promise<unknown>;
  onTitleClick?: () => void;
  /** Between the list and the composer: where an approval card goes. */
  approvalSlot?: ReactNode;
}

function PanelHeader({ testId, title, subtitle, actions, onTitleClick }: { testId: string; title?: string; subtitle?: string; actions?: ReactNode; onTitleClick?: () => void }) {
  return (
    <header data-testid={`${testId}-header`} className="flex items-center justify-between gap-3 border-b border-border px-4 py-3">
      <div className="min-w-0">
        {onTitleClick ? (
          <button
            type="button"
            data-testid={`${testId}-title`}
            onClick={onTitleClick}
            className="truncate rounded text-left text-base font-semibold text-foreground hover:underline focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring"
          >
            {title}
          </button>
        ) : (
          <h2 data-testid={`${testId}-title`} className="truncate text-base font-semibold text-foreground">
            {title}
          </h2>
        )}
        {subtitle && <p className="truncate text-xs text-muted-foreground">{subtitle}</p>}
      </div>
      {actions && <div className="flex shrink-0 items-center gap-1">{actions}</div>}
    </header>
  );
}

const Hint = ({ testId, children }: { testId: string; children: ReactNode }) => (
  <p data-testid={testId} className="m-auto px-6 py-10 text-center text-sm text-muted-foreground">
    {children}
  </p>
);

function AgentChatPanelView({
  testId = "agent-chat",
  title,
  subtitle,
  header,
  headerActions,
  rows,
  rowsLoading = false,
  connected = true,
  offlineHint,
  emptyHint = DEFAULT_EMPTY_HINT,
  working = false,
  workingLabel,
  workingTestId = "chat-working",
  liveSteps,
  loadingTestId,
  canSend,
  sending = false,
  sendError,
  inputTestId = "agent-chat-input",
  sendTestId = "agent-chat-send",
  placeholder = DEFAULT_PLACEHOLDER,
  disabledHint,
  mentionCandidates,
  tenantUrl,
  ownLabel = "",
  onSend,
  onReact,
  onTitleClick,
  approvalSlot,
}: AgentChatPanelProps) {
  const send = usePanelSend({ canSend, sending, tenantUrl, rows, onSend });
  const { pending, setReplyTo, attachments: files } = send;
  const [overrides, setOverrides] = useState<ReactionOverrides>(NO_OVERRIDES);

  const shown = useMemo(() => panelRows(rows, pending, ownLabel, overrides), [rows, pending, ownLabel, overrides]);

  // The list keeps the same handlers while the member types or the caller redraws.
  const latestOnReact = useRef(onReact);
  useLayoutEffect(() => {
    latestOnReact.current = onReact;
  });
  const { showError } = send;
  const react = useCallback(
    (row: ChatRow, emoji: string) => {
      const content = normalizeReactionEmoji(emoji);
      const chosen = !(row.reactions?.some((r) => r.content === content && r.reacted) ?? false);
      setOverrides((current) => withReactionOverride(current, row, content));
      const done = latestOnReact.current?.(row, content);
      done?.catch((error: unknown) => {
        setOverrides((current) => withoutReactionOverride(current, row.id, content, chosen));
        showError(errorText(error, REACTION_FAILED_TEXT));
      });
    },
    [showError],
  );
  const reply = useCallback(
    (row: ChatRow) =>
      setReplyTo({ id: row.id, rootId: row.rootId || row.id, authorLabel: row.authorLabel, text: row.text, ...(row.authorId ? { pubkey: row.authorId } : {}) }),
    [setReplyTo],
  );

  const shownError = send.localError || sendError || files.uploadError;
  let composerText = placeholder;
  if (canSend) composerText = composerPlaceholder(title);
  else if (disabledHint) composerText = disabledHint;
  else if (offlineHint) composerText = offlineHint;

  // Made once per change of what they say, so typing leaves the memoised list alone.
  const empty = useMemo(
    () => (connected ? <Hint testId={`${testId}-empty`}>{emptyHint}</Hint> : <Hint testId={`${testId}-offline`}>{offlineHint || DEFAULT_OFFLINE_TEXT}</Hint>),
    [connected, testId, emptyHint, offlineHint],
  );
  const loadingText = useMemo(() => <Hint testId={loadingTestId ?? `${testId}-loading`}>{CONNECTING_TO_AGENT_TEXT}</Hint>, [loadingTestId, testId]);

  return (
    <section data-testid={testId} className="flex min-h-0 flex-1 flex-col bg-background">
      {header ?? <PanelHeader testId={testId} title={title} subtitle={subtitle} actions={headerActions} onTitleClick={onTitleClick} />}
      <ChatMessageList
        messages={shown}
        loading={rowsLoading}
        loadingFallback={loadingText}
        emptyFallback={empty}
        working={working || pending !== null}
        workingLabel={workingLabel}
        workingTestId={workingTestId}
        liveSteps={liveSteps}
        tenantUrl={tenantUrl}
        onReply={reply}
        onReact={onReact ? react : undefined}
      />
      {approvalSlot}
      <div
        data-testid={`${testId}-footer`}
        className={cn("flex flex-col gap-1.5 border-t border-border p-3 transition-colors", files.isDragOver && "bg-primary/5")}
        onDragEnter={files.handleDragEnter}
        onDragLeave={files.handleDragLeave}
        onDragOver={files.handleDragOver}
        onDrop={files.handleDrop}
      >
        {shownError && (
          <p data-testid={`${testId}-error`} role="alert" className="text-sm text-destructive">
            {shownError}
          </p>
        )}
        {canSend && files.attachments.length > 0 && <AttachmentChips attachments={files.attachments} onRemove={files.removeAttachment} />}
        {files.isDragOver && (
          <p data-testid="channel-composer-drop" className="rounded-md border border-dashed border-primary px-3 py-2 text-center text-sm text-primary">
            Drop files to attach
          </p>
        )}
        <Composer
          draft={send.draft}
          onDraftChange={send.setDraft}
          placeholder={composerText}
          disabled={!canSend || sending}
          sending={sending || files.uploading}
          canSubmit={send.canSubmit}
          onSubmit={send.submit}
          inputTestId={inputTestId}
          sendTestId={sendTestId}
          mentionCandidates={mentionCandidates}
          canAttach={canSend}
          attach={files}
          replyTo={send.replyTo}
          onClearReply={() => setReplyTo(null)}
        />
      </div>
    </section>
  );
}

/** An agent conversation's chat; drawn again only when its inputs change. */
export const AgentChatPanel = memo(AgentChatPanelView);
