import { useEffect, useState } from "react";
import { ContentAreaHeader } from "./ContentAreaHeader";
import { relativeTime } from "./relativeTime";

/** One conversation's latest message, as the inbox lists it. */
export interface InboxItem {
  channelId: string;
  channelLabel: string;
  kind?: string;
  author: string;
  content: string;
  /** Seconds. */
  createdAt: number;
}

export interface InboxFeedProps {
  items: readonly InboxItem[];
  onSelect: (channelId: string) => void;
  loading?: boolean;
  /** Seconds; the current time by default. */
  now?: number;
}

/** Recent activity across channels and direct messages, newest first. */
export function InboxFeed({ items, onSelect, loading = false, now }: InboxFeedProps) {
  const [clock, setClock] = useState(() => Date.now() / 1_000);
  useEffect(() => {
    if (now !== undefined) return undefined;
    const timer = setInterval(() => setClock(Date.now() / 1_000), 30_000);
    return () => clearInterval(timer);
  }, [now]);
  const at = now ?? clock;
  return (
    <section data-testid="inbox-feed" className="flex min-h-0 flex-1 flex-col">
      <ContentAreaHeader testId="inbox-feed-header" title="Inbox" description="Recent activity across channels and DMs" />
      <div className="min-h-0 flex-1 overflow-y-auto px-3 py-2">
        {items.length === 0 ? (
          <p data-testid={loading ? "inbox-feed-loading" : "inbox-feed-empty"} className="px-3 py-6 text-center text-sm text-muted-foreground">
            {loading ? "Loading inbox…" : "No recent messages yet."}
          </p>
        ) : (
          items.map((item) => (
            <button
              key={item.channelId}
              type="button"
              data-testid={`inbox-row-${item.channelId}`}
              onClick={() => onSelect(item.channelId)}
              className="flex w-full flex-col gap-0.5 rounded-lg px-3 py-2 text-left hover:bg-muted focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring"
            >
              <span className="flex items-baseline justify-between gap-2">
                <span className="truncate text-sm font-medium text-foreground">{item.channelLabel}</span>
                <span className="shrink-0 text-xs text-muted-foreground">{relativeTime(at - item.createdAt)}</span>
              </span>
              <span className="truncate text-sm text-muted-foreground">{`${item.author}: ${item.content}`}</span>
            </button>
          ))
        )}
      </div>
    </section>
  );
}
