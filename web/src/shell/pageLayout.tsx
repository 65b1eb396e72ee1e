// The frame of the agents page and the workspace pages: a scrolling column and its headings.
import type { ReactNode } from "react";
import { cn } from "../platform/ui/cn";

/** A full-height vertical scroll area with a centred column (at most 6xl wide) that answers width queries. */
export function PageScroll({ children, className, testId }: { children: ReactNode; className?: string; testId?: string }) {
  return (
    <div data-testid={testId} className="h-full min-h-0 overflow-y-auto">
      <div className={cn("@container mx-auto w-full max-w-6xl px-6 py-6", className)}>{children}</div>
    </div>
  );
}

interface TitleProps {
  children: ReactNode;
  description?: ReactNode;
  /** On the right of the heading. */
  action?: ReactNode;
  className?: string;
}

function TitleRow({ heading, description, action, className }: { heading: ReactNode; description?: ReactNode; action?: ReactNode; className?: string }) {
  return (
    <div className={cn("flex items-start justify-between gap-4", className)}>
      <div className="min-w-0">
        {heading}
        {description && <p className="mt-1 text-sm text-muted-foreground">{description}</p>}
      </div>
      {action && <div className="shrink-0">{action}</div>}
    </div>
  );
}

export function PageTitle({ children, description, action, className }: TitleProps) {
  return <TitleRow heading={<h1 className="text-2xl font-semibold tracking-tight text-foreground">{children}</h1>} description={description} action={action} className={cn("mb-6", className)} />;
}

export function SectionTitle({ children, description, action, className }: TitleProps) {
  return <TitleRow heading={<h2 className="text-lg font-semibold text-foreground">{children}</h2>} description={description} action={action} className={cn("mb-3", className)} />;
}
