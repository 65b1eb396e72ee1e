// One message: time, tool steps, bubble with reply quote and markup, actions, attachments, embed
// and reactions.
import { memo, useMemo } from "react";
import { reactionDisplayEmoji } from "../../chat/channels";
import { isSentMessageId, type ChatRow } from "../../chat/chatRows";
import { ChatAttachmentFile, ChatAttachmentImage, isImageAttachment } from "../../chat/media";
import { parseBrainAnswer } from "./answerText";
import { cn } from "../../platform/ui/cn";
import { ChatEmbed } from "./ChatEmbed";
import { ChatMarkup } from "./ChatMarkup";
import { RowActions } from "./RowActions";
import { ToolStepList } from "./ToolStepList";
import { sameRow } from "./rowEquality";
import { rowToolSteps } from "./toolSteps";

/** The outgoing bubble's colours, from the theme's own variables. */
export const OUTGOING_BUBBLE_CLASSES = "bg-[var(--outgoing-bubble)] text-[var(--outgoing-bubble-foreground)]";

export interface ChatMessageRowProps {
  row: ChatRow;
  tenantUrl?: string | null;
  onReply?: (row: ChatRow) => void;
  onReact?: (row: ChatRow, emoji: string) => void;
  onOpenThread?: (rootId: string) => void;
  threadReplies?: number;
  showTimestamp?: boolean;
  /** The author's name above the bubble (first row of an author's run, other people only). */
  showAuthor?: boolean;
}

const timeFormat = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" });

function Reactions({ row, onReact }: Pick<ChatMessageRowProps, "row" | "onReact">) {
  if (!row.reactions?.length) return null;
  return (
    <div data-testid={`chat-reactions-${row.id}`} className="mt-1 flex flex-wrap gap-1">
      {row.reactions.map((reaction) => {
        const shown = reactionDisplayEmoji(reaction.content);
        return (
          <button
            key={reaction.content}
            type="button"
            data-testid={`chat-reaction-${row.id}-${reaction.content}`}
            aria-label={`${shown} ${reaction.count}`}
            aria-pressed={reaction.reacted}
            disabled={!onReact}
            onClick={() => onReact?.(row, reaction.content)}
            className={cn(
              "inline-flex items-center gap-1 rounded-full border px-2 py-0.5 text-xs",
              reaction.reacted ? "border-primary/50 bg-primary/10 text-primary" : "border-border bg-card text-muted-foreground",
              onReact && "hover:bg-muted",
            )}
          >
            <span aria-hidden="true">{shown}</span>
            <span aria-hidden="true" className="tabular-nums">
              {reaction.count}
            </span>
          </button>
        );
      })}
    </div>
  );
}

function Attachments({ row, tenantUrl }: Pick<ChatMessageRowProps, "row" | "tenantUrl">) {
  if (!row.attachments?.length) return null;
  return (
    <div data-testid="chat-attachments" className="mt-1 flex flex-col gap-1">
      {row.attachments.map((attachment) => {
        const View = isImageAttachment(attachment) ? ChatAttachmentImage : ChatAttachmentFile;
        return <View key={`${attachment.sha256}|${attachment.url}`} attachment={attachment} tenantUrl={tenantUrl} />;
      })}
    </div>
  );
}

function ChatMessageRowView({ row, tenantUrl, onReply, onReact, onOpenThread, threadReplies = 0, showTimestamp = false, showAuthor = false }: ChatMessageRowProps) {
  const answer = useMemo(() => parseBrainAnswer(row.text), [row.text]);
  const steps = useMemo(() => rowToolSteps(row.steps, answer.toolTraces, row.id), [row.steps, answer.toolTraces, row.id]);
  const own = row.align === "self";
  const tone = own ? "self" : "other";
  // The thread button lives among the actions, but a thread action alone offers none.
  const hasActions = isSentMessageId(row.id) && Boolean(onReply || onReact);
  const hasBubble = answer.text !== "" || row.replyTo !== undefined;
  const time = showTimestamp && row.createdAt !== undefined ? timeFormat.format(new Date(row.createdAt)) : undefined;
  return (
    <div className="flex flex-col">
      {time && (
        <div data-testid={`chat-time-${row.id}`} className="my-2 text-center text-xs text-muted-foreground">
          {time}
        </div>
      )}
      <div
        data-testid={`chat-row-${row.id}`}
        data-chat-align={row.align}
        className={cn("flex w-fit max-w-[min(85%,32rem)] flex-col gap-1", own ? "self-end items-end" : "self-start items-start")}
      >
        {showAuthor && !own && row.authorLabel && (
          <div data-testid={`chat-author-${row.id}`} className="px-1 text-xs font-medium text-muted-foreground">
            {row.authorLabel}
          </div>
        )}
        {steps.length > 0 && <ToolStepList steps={steps} />}
        <div className={cn("group flex max-w-full items-end gap-1", own && "flex-row-reverse")}>
          {hasBubble && (
            <div
              data-testid={`chat-bubble-${row.id}`}
              className={cn("min-w-0 rounded-2xl px-3 py-2", own ? OUTGOING_BUBBLE_CLASSES : "bg-muted text-foreground", row.unreadable && "italic opacity-80")}
            >
              {row.replyTo && (
                <div data-testid={`chat-reply-quote-${row.id}`} className="mb-1 border-l-2 border-current/40 pl-2 text-xs opacity-80">
                  <div className="font-medium">{row.replyTo.authorLabel}</div>
                  <div className="line-clamp-2">
                    <ChatMarkup text={row.replyTo.text} tone={tone} variant="inline" />
                  </div>
                </div>
              )}
              <ChatMarkup text={row.text} tone={tone} />
            </div>
          )}
          {hasActions && <RowActions row={row} onReply={onReply} onReact={onReact} onOpenThread={onOpenThread} threadReplies={threadReplies} />}
        </div>
        <Attachments row={row} tenantUrl={tenantUrl} />
        {row.embed && <ChatEmbed embed={row.embed} tenantUrl={tenantUrl} />}
        <Reactions row={row} onReact={isSentMessageId(row.id) ? onReact : undefined} />
      </div>
    </div>
  );
}

function sameProps(a: ChatMessageRowProps, b: ChatMessageRowProps): boolean {
  return (
    a.tenantUrl === b.tenantUrl &&
    a.onReply === b.onReply &&
    a.onReact === b.onReact &&
    a.onOpenThread === b.onOpenThread &&
    (a.threadReplies ?? 0) === (b.threadReplies ?? 0) &&
    Boolean(a.showTimestamp) === Boolean(b.showTimestamp) &&
    Boolean(a.showAuthor) === Boolean(b.showAuthor) &&
    sameRow(a.row, b.row)
  );
}

/** A message row; drawn again only when what it shows changes. */
export const ChatMessageRow = memo(ChatMessageRowView, sameProps);
