import { useEffect, type MouseEvent, type ReactNode } from "react";
import { cn } from "./ui/cn";
import { APP_TITLE, DRAG_REGION_DEEP, isInsideNoDragRegion, withCurrentWindow } from "./windowChrome";
import { WindowControls } from "./WindowControls";

export interface AppTopChromeProps {
  children?: ReactNode;
  className?: string;
  testId?: string;
}

// How far the pointer moves with the button held before the window follows it.
const DRAG_THRESHOLD_PX = 3;

/**
 * A primary press on the bar (outside the buttons) moves the window once the pointer moves with
 * the button held. Starting the move at the press itself would hand the pointer to the window
 * manager, and the page would never see the second click of a double click.
 */
function startDragOnMove(event: MouseEvent) {
  if (event.button !== 0 || event.detail >= 2 || isInsideNoDragRegion(event.target)) return;
  const from = { x: event.screenX, y: event.screenY };
  const stop = () => {
    window.removeEventListener("mousemove", follow, true);
    window.removeEventListener("mouseup", stop, true);
  };
  const follow = (move: globalThis.MouseEvent) => {
    if ((move.buttons & 1) === 0) return stop();
    if (Math.hypot(move.screenX - from.x, move.screenY - from.y) < DRAG_THRESHOLD_PX) return;
    stop();
    void withCurrentWindow((w) => w.startDragging(), undefined);
  };
  window.addEventListener("mousemove", follow, true);
  window.addEventListener("mouseup", stop, true);
}

function toggleMaximize(event: MouseEvent) {
  if (event.button !== 0 || isInsideNoDragRegion(event.target)) return;
  void withCurrentWindow((w) => w.toggleMaximize(), undefined);
}

/**
 * The title bar of the frameless window: the given children, the title, a spacer and the window
 * buttons. It stays above the screens that cover the window's content (the membership gate, the
 * join dialog): the window has no other frame, so under them it could be neither moved nor closed. Pressed anywhere (outside the buttons) and moved, it moves the window; a double click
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
        "relative z-[55] flex h-[var(--kavel-top-chrome-height,40px)] shrink-0 items-center bg-transparent pr-2 pl-3 select-none",
        className,
      )}
      onMouseDown={startDragOnMove}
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
