// One turn of the brain transcript. The member's own words show as they were typed; the brain's
// answer is read for an access-denied line and customer files, which show as cards in place of the
// prose and the citations.
import { memo, useMemo } from "react";
import { UNREADABLE_MESSAGE_TEXT } from "../../chat/chatRows";
import { cn } from "../../platform/ui/cn";
import { ChatMarkup } from "../../shell/conversation/ChatMarkup";
import { OUTGOING_BUBBLE_CLASSES } from "../../shell/conversation/ChatMessageRow";
import { BrainCitationChips } from "./BrainCitationChips";
import { CustomerFileCard } from "./CustomerFileCard";
import { parseBrainReply, type ParsedBrainReply } from "./reply";
import { BRAIN_SPEAKER, brainSpeaker } from "./speakers";
import type { BrainTurn } from "./transcript";

export interface BrainTurnRowProps {
  turn: BrainTurn;
  index: number;
  /** The member's display label, for their own turns. */
  selfLabel?: string;
}

function readTurn(turn: BrainTurn): ParsedBrainReply {
  if (typeof turn.text !== "string") return { files: [], leftover: UNREADABLE_MESSAGE_TEXT };
  return turn.role === "user" ? { files: [], leftover: turn.text } : parseBrainReply(turn.text);
}

export const BrainTurnRow = memo(function BrainTurnRow({ turn, index, selfLabel }: BrainTurnRowProps) {
  const own = turn.role === "user";
  const speaker = own ? brainSpeaker(selfLabel) : BRAIN_SPEAKER;
  const reply = useMemo(() => readTurn(turn), [turn]);
  const denied = !own && turn.denied === true;
  const deniedLine = denied ? reply.denied : undefined;
  const bubbleTestId = own ? "brain-bubble-user" : denied && deniedLine === undefined && reply.files.length === 0 ? "brain-access-denied" : "brain-bubble-brain";
  return (
    <div
      data-testid={`brain-row-${turn.role}-${index}`}
      data-brain-align={own ? "self" : "other"}
      className={cn("flex w-fit max-w-[min(90%,32rem)] items-start gap-2", own ? "flex-row-reverse self-end" : "self-start")}
    >
      <span
        data-testid={`brain-avatar-${turn.role}-${index}`}
        aria-hidden="true"
        className={cn(
          "flex h-8 w-8 shrink-0 items-center justify-center rounded-full text-xs font-semibold",
          own ? OUTGOING_BUBBLE_CLASSES : "bg-secondary text-secondary-foreground",
        )}
      >
        {speaker.initials}
      </span>
      <div className={cn("flex min-w-0 flex-col gap-1", own ? "items-end" : "items-start")}>
        <div data-testid={`brain-author-${turn.role}-${index}`} className="px-1 text-xs font-medium text-muted-foreground">
          {speaker.label}
        </div>
        {deniedLine !== undefined && (
          <p data-testid="brain-access-denied" className="px-1 text-sm font-medium text-destructive">
            {deniedLine}
          </p>
        )}
        {reply.files.map((file, i) => (
          <CustomerFileCard key={i} file={file} />
        ))}
        {reply.leftover.trim() !== "" && (
          <div
            data-testid={bubbleTestId}
            className={cn("min-w-0 max-w-full rounded-2xl px-3 py-2", own ? OUTGOING_BUBBLE_CLASSES : "bg-muted text-foreground")}
          >
            <ChatMarkup text={reply.leftover} tone={own ? "self" : "other"} />
          </div>
        )}
        {!own && reply.files.length === 0 && <BrainCitationChips citations={turn.citations} mode={turn.mode} />}
      </div>
    </div>
  );
});
