// The actions beside a sent message: react (with the picker), open its thread, reply.
import { MessageSquare, Reply, SmilePlus } from "lucide-react";
import { useCallback, useRef, useState } from "react";
import type { ChatRow } from "../../chat/chatRows";
import { cn } from "../../platform/ui/cn";
import { useDismiss } from "./useDismiss";
import { ReactionPicker } from "./ReactionPicker";
import { rootOfRow } from "./threads";

export interface RowActionsProps {
  row: ChatRow;
  onReply?: (row: ChatRow) => void;
  onReact?: (row: ChatRow, emoji: string) => void;
  onOpenThread?: (rootId: string) => void;
  threadReplies: number;
}

const BUTTON = "inline-flex h-7 items-center gap-1 rounded-md px-1.5 text-xs text-muted-foreground hover:bg-muted hover:text-foreground focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring";

export function RowActions({ row, onReply, onReact, onOpenThread, threadReplies }: RowActionsProps) {
  const [picking, setPicking] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const closePicker = useCallback(() => setPicking(false), []);
  useDismiss(Boolean(picking), box, closePicker);
  const reacted = row.reactions?.some((r) => r.reacted) ?? false;
  return (
    <div
      ref={box}
      data-testid={`chat-actions-${row.id}`}
      className={cn(
        "relative flex shrink-0 items-center gap-0.5 transition-opacity md:opacity-0 md:group-hover:opacity-100 md:focus-within:opacity-100",
        picking && "md:opacity-100",
      )}
    >
      {onReact && (
        <button
          type="button"
          aria-label="Add reaction"
          aria-expanded={picking}
          data-testid={`chat-like-${row.id}`}
          className={cn(BUTTON, reacted && "text-primary")}
          onClick={() => setPicking((open) => !open)}
        >
          <SmilePlus aria-hidden="true" className="h-4 w-4" />
        </button>
      )}
      {onOpenThread && threadReplies > 0 && (
        <button type="button" data-testid={`chat-thread-${row.id}`} className={BUTTON} onClick={() => onOpenThread(rootOfRow(row))}>
          <MessageSquare aria-hidden="true" className="h-3.5 w-3.5" />
          {`${threadReplies} ${threadReplies === 1 ? "reply" : "replies"}`}
        </button>
      )}
      {onReply && (
        <button type="button" aria-label="Reply" data-testid={`chat-reply-${row.id}`} className={BUTTON} onClick={() => onReply(row)}>
          <Reply aria-hidden="true" className="h-4 w-4" />
        </button>
      )}
      {picking && onReact && (
        <ReactionPicker
          rowId={row.id}
          onPick={(emoji) => {
            setPicking(false);
            onReact(row, emoji);
          }}
        />
      )}
    </div>
  );
}
