// Message text drawn as elements: every piece of text is a text node, every link a vetted href.
import { memo, useMemo } from "react";
import { parseBrainAnswer } from "./answerText";
import { cn } from "../../platform/ui/cn";
import { ChatLink } from "./ChatLink";
import { EmailCard } from "./EmailCard";
import { parseInlineSpans, parseMessageBlocks, type InlineSpan } from "./markup";

export type MarkupTone = "self" | "other";

export interface ChatMarkupProps {
  text: string;
  tone?: MarkupTone;
  variant?: "full" | "inline";
  className?: string;
}

function Span({ span, tone }: { span: InlineSpan; tone: MarkupTone }) {
  switch (span.type) {
    case "bold":
      return <strong className="font-semibold">{span.value}</strong>;
    case "italic":
      return <em>{span.value}</em>;
    case "code":
      return <code className="rounded bg-foreground/10 px-1 py-0.5 font-mono text-[0.9em]">{span.value}</code>;
    case "link": {
      const link = <ChatLink href={span.href} tone={tone}>{span.value}</ChatLink>;
      if (span.style === "bold") return <strong className="font-semibold">{link}</strong>;
      if (span.style === "italic") return <em>{link}</em>;
      return link;
    }
    default:
      return <>{span.value}</>;
  }
}

export function Spans({ spans, tone }: { spans: readonly InlineSpan[]; tone: MarkupTone }) {
  return (
    <>
      {spans.map((span, i) => (
        <Span key={i} span={span} tone={tone} />
      ))}
    </>
  );
}

function FullMarkup({ text, tone, className }: { text: string; tone: MarkupTone; className?: string }) {
  const blocks = useMemo(() => parseMessageBlocks(text), [text]);
  return (
    <div data-testid="chat-markup" className={cn("space-y-2 break-words text-sm leading-relaxed", className)}>
      {blocks.map((block, i) => {
        if (block.type === "paragraph") {
          return (
            <p key={i} className="whitespace-pre-wrap">
              <Spans spans={block.spans} tone={tone} />
            </p>
          );
        }
        const items = block.items.map((item, j) => (
          <li key={j} className="whitespace-pre-wrap">
            {item.email ? <EmailCard card={item.email} /> : <Spans spans={item.spans} tone={tone} />}
          </li>
        ));
        return block.ordered ? (
          <ol key={i} data-testid="chat-ordered-list" className="list-decimal space-y-1 pl-5">
            {items}
          </ol>
        ) : (
          <ul key={i} data-testid="chat-bullet-list" className="list-disc space-y-1 pl-5">
            {items}
          </ul>
        );
      })}
    </div>
  );
}

function InlineMarkup({ text, tone, className }: { text: string; tone: MarkupTone; className?: string }) {
  const spans = useMemo(() => parseInlineSpans(text), [text]);
  return (
    <span className={className}>
      <Spans spans={spans} tone={tone} />
    </span>
  );
}

/** A message text as paragraphs, lists and inline markup ("full"), or its inline spans only. */
export const ChatMarkup = memo(function ChatMarkup({ text, tone = "other", variant = "full", className }: ChatMarkupProps) {
  const shown = useMemo(() => parseBrainAnswer(text).text, [text]);
  if (!shown) return null;
  return variant === "inline" ? (
    <InlineMarkup text={shown} tone={tone} className={className} />
  ) : (
    <FullMarkup text={shown} tone={tone} className={className} />
  );
});
