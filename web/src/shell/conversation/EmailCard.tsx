import type { EmailCardFields } from "./markup";

/** An e-mail summary from an agent's answer; absent fields are left out. */
export function EmailCard({ card }: { card: EmailCardFields }) {
  return (
    <div data-testid="chat-email-card" className="my-1 rounded-lg border border-border bg-card px-3 py-2 text-card-foreground">
      {card.subject && (
        <div data-testid="chat-email-subject" className="font-medium">
          {card.subject}
        </div>
      )}
      {card.from && (
        <div data-testid="chat-email-from" className="text-xs text-muted-foreground">
          {`From ${card.from}`}
        </div>
      )}
      {card.date && (
        <div data-testid="chat-email-date" className="text-xs text-muted-foreground">
          {card.date}
        </div>
      )}
      {card.snippet && (
        <div data-testid="chat-email-snippet" className="mt-1 line-clamp-2 text-sm">
          {card.snippet}
        </div>
      )}
    </div>
  );
}
