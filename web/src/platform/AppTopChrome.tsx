import { useEffect, type MouseEvent, type ReactNode } from "react";
import { cn } from "../shell/cn";
import { APP_TITLE, DRAG_REGION_DEEP, isInsideNoDragRegion, withCurrentWindow } from "./windowChrome";
import { WindowControls } from "./WindowControls";

export interface AppTopChromeProps {
  children?: ReactNode;
  className?: string;
  testId?: string;
}

function startDrag(event: MouseEvent) {
  if (event.button !== 0 || isInsideNoDragRegion(event.target)) return;
  // The second press of a double click starts no drag: the double click itself maximises or
  // restores, once.
  if (event.detail >= 2) return;
  void withCurrentWindow((w) => w.startDragging(), undefined);
}

function toggleMaximize(event: MouseEvent) {
  if (event.button !== 0 || isInsideNoDragRegion(event.target)) return;
  void withCurrentWindow((w) => w.toggleMaximize(), undefined);
}

/**
 * The title bar of the frameless window: the given children, the title, a spacer and the window
 * buttons. A primary press anywhere on it (outside the buttons) moves the window; a double click
 * on the spacer maximises or restores it. On mount it names the document and the window.
 */
export function AppTopChrome({ children, className, testId = "app-top-chrome" }: AppTopChromeProps) {
  useEffect(() => {
    document.title = APP_TITLE;
    void withCurrentWindow((w) => w.setTitle(APP_TITLE), undefined);
  }, []);

  return (
    <header
      data-testid={testId}
      className={cn(
        "relative flex h-[var(--kavel-top-chrome-height,40px)] shrink-0 items-center bg-transparent pr-2 pl-3 select-none",
        className,
      )}
      onMouseDown={startDrag}
      {...DRAG_REGION_DEEP}
    >
      {children}
      <span data-testid="app-title" className="text-[13px] font-medium text-foreground">
        {APP_TITLE}
      </span>
      <div
        data-testid="app-top-chrome-drag-spacer"
        className="h-full min-w-0 flex-1"
        onDoubleClick={toggleMaximize}
        {...DRAG_REGION_DEEP}
      />
      <WindowControls />
    </header>
  );
}

/** The title bar with nothing before the title. */
export function TopChrome() {
  return <AppTopChrome />;
}
