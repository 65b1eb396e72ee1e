// The frame the shell's dialogs share: a dimmed backdrop that closes the dialog on a whole click
// (clicks inside do not), Escape closing it, a heading and a close button.
import { X } from "lucide-react";
import type { ReactNode } from "react";
import { useBackdropDismiss } from "../../platform/ui/backdropDismiss";
import { useEscapeKey } from "../../platform/ui/escapeKey";

export interface ModalFrameProps {
  testId: string;
  title: string;
  /** The line under the heading. */
  description?: ReactNode;
  /** Test id of the close button; none draws no close button. */
  closeTestId?: string;
  onClose: () => void;
  children: ReactNode;
}

export function ModalFrame({ testId, title, description, closeTestId, onClose, children }: ModalFrameProps) {
  useEscapeKey(onClose);
  const backdrop = useBackdropDismiss(onClose);
  const titleId = `${testId}-title`;
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4" {...backdrop}>
      <div
        data-testid={testId}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="relative max-h-[90vh] w-full max-w-md space-y-4 overflow-y-auto rounded-xl border border-border bg-card p-5 text-card-foreground shadow-xl"
      >
        <div className="space-y-1 pr-8">
          <h2 id={titleId} className="text-lg font-semibold">
            {title}
          </h2>
          {description ? <p className="text-sm text-muted-foreground">{description}</p> : null}
        </div>
        {closeTestId ? (
          <button
            type="button"
            data-testid={closeTestId}
            aria-label="Close"
            onClick={onClose}
            className="absolute top-4 right-4 rounded-md p-1 text-muted-foreground hover:bg-accent hover:text-foreground"
          >
            <X className="h-4 w-4" aria-hidden="true" />
          </button>
        ) : null}
        {children}
      </div>
    </div>
  );
}
