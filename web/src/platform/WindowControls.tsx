import { useEffect, useState } from "react";
import { Minus, Square, X } from "lucide-react";
import { cn } from "./ui/cn";
import { DRAG_REGION_NONE, withCurrentWindow } from "./windowChrome";

const BUTTON =
  "inline-flex h-7 w-8 items-center justify-center rounded-md text-muted-foreground transition-colors hover:bg-accent hover:text-accent-foreground focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring";

const readMaximized = () => withCurrentWindow((w) => w.isMaximized(), false);

/**
 * Minimise, maximise or restore, and close. The maximised state is read on mount and after each
 * toggle, not followed otherwise: the window's own state is the truth.
 */
export function WindowControls({ className }: { className?: string }) {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    let live = true;
    void readMaximized().then((value) => {
      if (live) setMaximized(value);
    });
    return () => {
      live = false;
    };
  }, []);

  const toggleMaximize = async () => {
    await withCurrentWindow((w) => w.toggleMaximize(), undefined);
    setMaximized(await readMaximized());
  };
  const maximizeLabel = maximized ? "Restore window" : "Maximize window";

  return (
    <div data-testid="window-controls" className={cn("flex items-center gap-0.5", className)} {...DRAG_REGION_NONE}>
      <button
        type="button"
        aria-label="Minimize window"
        title="Minimize window"
        data-testid="window-minimize"
        className={BUTTON}
        onClick={() => void withCurrentWindow((w) => w.minimize(), undefined)}
      >
        <Minus size={14} aria-hidden="true" />
      </button>
      <button
        type="button"
        aria-label={maximizeLabel}
        title={maximizeLabel}
        data-testid="window-maximize"
        className={BUTTON}
        onClick={() => void toggleMaximize()}
      >
        <Square size={14} aria-hidden="true" />
      </button>
      <button
        type="button"
        aria-label="Close window"
        title="Close window"
        data-testid="window-close"
        className={cn(BUTTON, "hover:bg-destructive hover:text-destructive-foreground")}
        onClick={() => void withCurrentWindow((w) => w.close(), undefined)}
      >
        <X size={14} aria-hidden="true" />
      </button>
    </div>
  );
}
