import type { MouseEvent, ReactNode } from "react";
import { openExternalLink } from "../../platform/openUrl";
import { cn } from "../../platform/ui/cn";

export interface ChatLinkProps {
  /** A vetted absolute http(s) URL (`normalizeLinkUrl`). */
  href: string;
  tone?: "self" | "other";
  className?: string;
  testId?: string;
  children: ReactNode;
}

/** A link in a message: opens outside the page, in a new window that gets no opener or referrer. */
export function ChatLink({ href, tone = "other", className, testId = "chat-link", children }: ChatLinkProps) {
  const open = (event: MouseEvent<HTMLAnchorElement>) => {
    // A plain click goes through the URL opener, so the desktop window never navigates away.
    if (event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
    event.preventDefault();
    openExternalLink(href);
  };
  return (
    <a
      data-testid={testId}
      href={href}
      target="_blank"
      rel="noopener noreferrer"
      referrerPolicy="no-referrer"
      onClick={open}
      className={cn(
        "break-words underline underline-offset-2",
        tone === "self" ? "text-[var(--outgoing-bubble-foreground)]" : "text-primary",
        className,
      )}
    >
      {children}
    </a>
  );
}
