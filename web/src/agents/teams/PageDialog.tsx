// The modal frame of the agents page's dialogs: a backdrop that closes on a whole click, Escape,
// a titled card.
import { useId, type ReactNode } from "react";
import { cn } from "../../platform/ui/cn";
import { useBackdropDismiss } from "../../platform/ui/backdropDismiss";
import { useEscapeKey } from "../../platform/ui/escapeKey";

export interface PageDialogProps {
  title: ReactNode;
  /** Id of the title element (a generated one by default). */
  titleId?: string;
  testId?: string;
  onClose: () => void;
  children: ReactNode;
  className?: string;
}

export function PageDialog({ title, titleId, testId, onClose, children, className }: PageDialogProps) {
  const generated = useId();
  const labelId = titleId ?? generated;
  useEscapeKey(onClose);

  const backdrop = useBackdropDismiss(onClose);

  return (
    <div className="fixed inset-0 z-[60] flex items-center justify-center bg-black/50 p-4" {...backdrop}>
      <div
        data-testid={testId}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelId}
        className={cn("max-h-[90vh] w-full max-w-lg space-y-4 overflow-y-auto rounded-xl border border-border bg-card p-5 text-card-foreground shadow-xl", className)}
      >
        <h2 id={labelId} data-testid={titleId} className="text-lg font-semibold">
          {title}
        </h2>
        {children}
      </div>
    </div>
  );
}
