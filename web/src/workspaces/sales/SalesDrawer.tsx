// The panel the CRM's editors open in: at the right edge, over the dimmed page. A click on the
// dimmed part, "Close" or Escape closes it.
import type { ReactNode } from "react";
import { X } from "lucide-react";
import { Button } from "../../platform/ui/Button";
import { useEscapeKey } from "../../platform/ui/escapeKey";

export interface SalesDrawerProps {
  title: string;
  onClose(): void;
  children: ReactNode;
}

export function SalesDrawer({ title, onClose, children }: SalesDrawerProps) {
  useEscapeKey(onClose);
  return (
    <div className="fixed inset-x-0 top-[var(--kavel-top-chrome-height,40px)] bottom-0 z-40 flex justify-end">
      <div data-testid="sales-drawer-backdrop" aria-hidden="true" className="absolute inset-0 bg-black/40" onClick={onClose} />
      <aside
        data-testid="sales-drawer"
        role="dialog"
        aria-modal="true"
        aria-label={title}
        className="relative flex h-full w-full max-w-md flex-col border-l border-border bg-background shadow-xl"
      >
        <header className="flex items-center justify-between gap-2 border-b border-border px-5 py-3">
          <h2 className="text-base font-semibold text-foreground">{title}</h2>
          <Button size="sm" variant="ghost" onClick={onClose}>
            <X className="h-4 w-4" aria-hidden="true" />
            Close
          </Button>
        </header>
        <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4">{children}</div>
      </aside>
    </div>
  );
}
