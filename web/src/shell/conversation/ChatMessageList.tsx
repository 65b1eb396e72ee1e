// The scrolling column of a conversation. It follows the tail: after a render in which the last
// row, the number of rows, the working flag or the loading flag changed it jumps to the bottom;
// while the reader is at the bottom it also stays there as the last row grows (a reply streaming
// in). Anything else (reactions, edits higher up) leaves the view where it is.
import { memo, useCallback, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { startsNewMessageGroup, type ChatRow, type ToolStep } from "../../chat/chatRows";
import { AgentWorkingWidget } from "./AgentWorkingWidget";
import { ChatMessageRow } from "./ChatMessageRow";
import { RowErrorBoundary } from "./RowErrorBoundary";
import { VirtualRows } from "./VirtualRows";
import { rootOfRow } from "./threads";

export interface ChatMessageListProps {
  messages: readonly ChatRow[];
  loading?: boolean;
  loadingFallback?: ReactNode;
  emptyFallback?: ReactNode;
  working?: boolean;
  workingLabel?: string;
  workingTestId?: string;
  liveSteps?: readonly ToolStep[];
  footer?: ReactNode;
  tenantUrl?: string | null;
  onReply?: (row: ChatRow) => void;
  onReact?: (row: ChatRow, emoji: string) => void;
  onOpenThread?: (rootId: string) => void;
  /** Replies per thread root. */
  threadReplyCounts?: ReadonlyMap<string, number>;
}

/** From this many rows on, only the rows in and near the view are mounted. */
export const VIRTUALIZE_FROM_ROWS = 120;

/** How close to the bottom (px) still counts as reading the tail. */
const AT_BOTTOM_SLACK_PX = 32;

interface Tail {
  lastId: string | undefined;
  count: number;
  working: boolean;
  loading: boolean;
  lastText: string | undefined;
}

function ChatMessageListView({
  messages,
  loading = false,
  loadingFallback,
  emptyFallback,
  working = false,
  workingLabel,
  workingTestId = "chat-working",
  liveSteps,
  footer,
  tenantUrl,
  onReply,
  onReact,
  onOpenThread,
  threadReplyCounts,
}: ChatMessageListProps) {
  const scroller = useRef<HTMLDivElement | null>(null);
  // The long-list path needs the element itself during its first effects, which run before a ref
  // of this (outer) element is set; the callback ref hands it over as state.
  const [scrollElement, setScrollElement] = useState<HTMLDivElement | null>(null);
  const attach = useCallback((el: HTMLDivElement | null) => {
    scroller.current = el;
    setScrollElement(el);
  }, []);
  const atBottom = useRef(true);
  const previous = useRef<Tail | undefined>(undefined);
  const last = messages[messages.length - 1];

  const onScroll = useCallback(() => {
    const el = scroller.current;
    if (el) atBottom.current = el.scrollHeight - el.scrollTop - el.clientHeight <= AT_BOTTOM_SLACK_PX;
  }, []);

  useLayoutEffect(() => {
    const el = scroller.current;
    const now: Tail = { lastId: last?.id, count: messages.length, working, loading, lastText: last?.text };
    const before = previous.current;
    previous.current = now;
    if (!el) return;
    const tailMoved =
      !before || before.lastId !== now.lastId || before.count !== now.count || before.working !== now.working || before.loading !== now.loading;
    const tailGrew = before !== undefined && before.lastText !== now.lastText && atBottom.current;
    if (tailMoved || tailGrew) {
      el.scrollTop = el.scrollHeight;
      atBottom.current = true;
    }
  });

  const renderRow = (i: number) => {
    const row = messages[i] as ChatRow;
    const before = i > 0 ? messages[i - 1] : undefined;
    const newGroup = startsNewMessageGroup(before, row);
    const showAuthor = row.align === "other" && (newGroup || before?.authorId !== row.authorId || before?.authorLabel !== row.authorLabel);
    return (
      <RowErrorBoundary key={row.id} rowId={row.id} row={row}>
        <ChatMessageRow
          row={row}
          tenantUrl={tenantUrl}
          onReply={onReply}
          onReact={onReact}
          onOpenThread={onOpenThread}
          threadReplies={threadReplyCounts?.get(rootOfRow(row)) ?? 0}
          showTimestamp={newGroup}
          showAuthor={showAuthor}
        />
      </RowErrorBoundary>
    );
  };

  let body: ReactNode;
  if (messages.length === 0) {
    body = loading ? loadingFallback : emptyFallback;
  } else if (messages.length >= VIRTUALIZE_FROM_ROWS) {
    body = <VirtualRows rows={messages} scroller={scrollElement} atBottom={atBottom} renderRow={renderRow} />;
  } else {
    body = <div className="flex flex-col gap-1.5">{messages.map((_row, i) => renderRow(i))}</div>;
  }

  return (
    <div ref={attach} data-testid="chat-message-list" onScroll={onScroll} className="flex min-h-0 flex-1 flex-col overflow-y-auto px-4 py-3">
      {body}
      {footer}
      {working && (
        <div data-testid={workingTestId} className="mt-2">
          <AgentWorkingWidget steps={liveSteps} workingLabel={workingLabel} testId={`${workingTestId}-widgets`} />
        </div>
      )}
    </div>
  );
}

/** A conversation's rows; drawn again only when its inputs change. */
export const ChatMessageList = memo(ChatMessageListView);
