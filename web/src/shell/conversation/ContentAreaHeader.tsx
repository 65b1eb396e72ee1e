import type { ReactNode } from "react";
import { cn } from "../../platform/ui/cn";

export interface ContentAreaHeaderProps {
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  meta?: ReactNode;
  className?: string;
  testId?: string;
  variant?: "panel" | "plain";
}

/** A page's header: its heading and description, an action on the right and a meta row under them. */
export function ContentAreaHeader({ title, description, action, meta, className, testId = "content-area-header", variant = "panel" }: ContentAreaHeaderProps) {
  return (
    <header data-testid={testId} className={cn("flex flex-col gap-2", variant === "panel" && "border-b border-border px-6 py-4", className)}>
      <div className="flex items-start justify-between gap-4">
        <div className="min-w-0">
          <h1 className="truncate text-lg font-semibold text-foreground">{title}</h1>
          {description && <p className="mt-0.5 text-sm text-muted-foreground">{description}</p>}
        </div>
        {action && <div className="shrink-0">{action}</div>}
      </div>
      {meta && <div className="flex flex-wrap items-center gap-2 text-xs text-muted-foreground">{meta}</div>}
    </header>
  );
}
