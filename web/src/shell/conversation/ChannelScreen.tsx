// A channel or direct conversation: header, thread bar, the message list and the composer footer.
import { ArrowLeft } from "lucide-react";
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import type { ChatRow, MemberLabeler } from "../../chat/chatRows";
import type { ConversationEntry } from "../../chat/conversationEntry";
import type { ChannelType, RelayMessage, RelayReaction } from "../../chat/events";
import { BUILTIN_AGENT_NAME } from "../../chat/agentIdentity";
import type { AgentStream } from "../../chat/agentStream";
import { ChannelComposerFooter } from "../composer/ChannelComposerFooter";
import type { MentionCandidate } from "../composer/composerText";
import { pendingRow, type ComposerReplyTarget } from "../composer/pendingMessage";
import { useChannelSend, type ChannelSendAction } from "../composer/useChannelSend";
import { ChannelHeader, type CommunityUser } from "./ChannelHeader";
import { ChatMessageList } from "./ChatMessageList";
import { MessagesSkeleton } from "./MessagesSkeleton";
import { showFirstLoadSkeleton } from "./threads";
import { useChannelRows } from "./useChannelRows";

export const CHAT_UNREACHABLE_TEXT = "Community chat could not be reached — retry from Settings.";
export const CHAT_CONNECTING_TEXT = "Connecting to community chat…";
export const PICK_CONVERSATION_TEXT = "Pick a channel or person in the sidebar.";
export const REACTION_FAILED_TEXT = "The reaction could not be sent.";

export interface ChannelScreenProps {
  entry?: ConversationEntry | null;
  fallbackTitle?: string | null;
  messages: readonly RelayMessage[];
  /** The relay is loading this channel's messages. */
  loading?: boolean;
  connected: boolean;
  connectionState?: string;
  selfAuthorId?: string | null;
  authorLabel: MemberLabeler;
  tenantUrl?: string | null;
  communityUsers?: readonly CommunityUser[];
  liveChannelType?: ChannelType;
  onAddMembers?: () => void;
  onOpenBotProfile?: () => void;
  /**
   * The turn owner bar; as a function it is given the screen's way of showing a failed write (a
   * refused hand-off shows where a refused send does).
   */
  ownerSlot?: ReactNode | ((showError: (text: string) => void) => ReactNode);
  reactions?: readonly RelayReaction[];
  /**
   * Reacts to a row with a normalised emoji (the relay decides between adding and removing). The
   * row shows the change at once; when the returned promise fails, the change is taken back and
   * the failure shown as a send failure is.
   */
  onReact?: (row: ChatRow, emoji: string) => void | Promise<unknown>;
  /** The relay channel shown and the community session it belongs to. */
  relayChannelId?: string | null;
  sessionKey?: string | null;
  /** An agent is working in this channel (bot channels). */
  agentWorking?: boolean;
  /** A stream to show instead of the page-wide one. */
  liveStream?: AgentStream | null;
  /** A relay channel is shown and the relay is connected. */
  canSend?: boolean;
  /** Publishes a message; resolves once the relay accepted it, fails with its text otherwise. */
  onSend?: ChannelSendAction;
  mentionCandidates?: readonly MentionCandidate[];
}

const NO_SEND: ChannelSendAction = () => Promise.reject(new Error("Community chat is not connected."));

function EmptyText({ children }: { children: ReactNode }) {
  return (
    <p data-testid="channel-empty" className="m-auto px-6 py-10 text-center text-sm text-muted-foreground">
      {children}
    </p>
  );
}

export function ChannelScreen(props: ChannelScreenProps) {
  const { entry, messages, connected, connectionState, relayChannelId, agentWorking = false, onReact, selfAuthorId, authorLabel } = props;
  const canSend = Boolean(props.canSend);
  const label = entry?.label || props.fallbackTitle || "";
  const [openThread, setOpenThread] = useState<string | null>(null);
  // While a thread is open, what is written goes into it (answering its root, without a quote).
  const threadTarget = useMemo<ComposerReplyTarget | null>(() => {
    if (!openThread) return null;
    const root = messages.find((m) => m.id === openThread);
    return { id: openThread, rootId: openThread, authorLabel: "", text: "", threadOnly: true, ...(root?.pubkey ? { pubkey: root.pubkey } : {}) };
  }, [openThread, messages]);
  // A reply written from the main list opens its thread, so the member sees where it went.
  const onSubmitted = useCallback((reply: ComposerReplyTarget | null) => {
    if (reply) setOpenThread(reply.rootId || reply.id);
  }, []);
  const send = useChannelSend({
    canSend,
    send: props.onSend ?? NO_SEND,
    messages,
    ownKey: selfAuthorId,
    targetLabel: label || "chat",
    tenantUrl: props.tenantUrl,
    isBotChannel: entry?.kind === "bot",
    agentWorking,
    thread: threadTarget,
    onSubmitted,
  });
  const { setReplyTo, showError } = send;
  const ownLabel = selfAuthorId ? authorLabel(selfAuthorId) : "";
  const pending = useMemo(() => (send.pending ? pendingRow(send.pending, ownLabel) : null), [send.pending, ownLabel]);
  const { rows, replyCounts, toggleReaction } = useChannelRows({ ...props, relayChannelId, openThread, pendingRow: pending });

  const viewKey = relayChannelId || entry?.id || "channel";
  const relayLoading = Boolean(props.loading) && connected;
  const loading = showFirstLoadSkeleton({ viewKey, loading: relayLoading, hasRows: messages.length > 0 });
  let empty: ReactNode = null;
  if (!connected && messages.length === 0 && !relayLoading) {
    empty = <EmptyText>{connectionState === "error" ? CHAT_UNREACHABLE_TEXT : CHAT_CONNECTING_TEXT}</EmptyText>;
  } else if (!entry && messages.length === 0 && !relayLoading) {
    empty = <EmptyText>{PICK_CONVERSATION_TEXT}</EmptyText>;
  }

  // The rows keep one react handler whatever function the caller passes on each render, so a new
  // message does not draw every row again.
  const latestOnReact = useRef(onReact);
  useLayoutEffect(() => {
    latestOnReact.current = onReact;
  });
  const react = useCallback(
    (row: ChatRow, emoji: string) => {
      const { content, undo } = toggleReaction(row, emoji);
      const done = latestOnReact.current?.(row, content);
      done?.catch((error: unknown) => {
        undo();
        showError(error instanceof Error && error.message ? error.message : REACTION_FAILED_TEXT);
      });
    },
    [toggleReaction, showError],
  );
  const reply = useCallback(
    (row: ChatRow) =>
      setReplyTo({ id: row.id, rootId: row.rootId || row.id, authorLabel: row.authorLabel, text: row.text, ...(row.authorId ? { pubkey: row.authorId } : {}) }),
    [setReplyTo],
  );

  const working = agentWorking || send.working;
  const workingLabel = agentWorking ? `${BUILTIN_AGENT_NAME} is working` : send.workingLabel;

  return (
    <section data-testid="channel-screen" className="flex min-h-0 flex-1 flex-col bg-background">
      <ChannelHeader
        entry={entry}
        fallbackTitle={props.fallbackTitle}
        communityUsers={props.communityUsers}
        liveChannelType={props.liveChannelType}
        onAddMembers={props.onAddMembers}
        onOpenBotProfile={props.onOpenBotProfile}
        ownerSlot={typeof props.ownerSlot === "function" ? props.ownerSlot(showError) : props.ownerSlot}
      />
      {openThread && (
        <div data-testid="thread-view" className="flex items-center gap-2 border-b border-border px-4 py-2 text-sm">
          <button type="button" onClick={() => setOpenThread(null)} className="inline-flex items-center gap-1 rounded-md px-2 py-1 text-muted-foreground hover:bg-muted hover:text-foreground">
            <ArrowLeft aria-hidden="true" className="h-4 w-4" />
            Back
          </button>
          <span className="font-medium text-foreground">Thread</span>
        </div>
      )}
      <ChatMessageList
        messages={rows}
        loading={loading}
        loadingFallback={<MessagesSkeleton />}
        emptyFallback={empty}
        working={working}
        workingLabel={workingLabel}
        tenantUrl={props.tenantUrl}
        onReply={reply}
        onReact={onReact ? react : undefined}
        onOpenThread={setOpenThread}
        threadReplyCounts={replyCounts}
      />
      <ChannelComposerFooter
        send={send}
        canSend={canSend}
        connected={connected}
        connecting={connectionState === "connecting" || connectionState === "authenticating"}
        label={label}
        inThread={openThread !== null}
        mentionCandidates={props.mentionCandidates}
      />
    </section>
  );
}
