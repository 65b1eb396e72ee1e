import type { MouseEvent, ReactNode } from "react";
import { cn } from "./ui/cn";
import { DRAG_REGION_NONE, WINDOW_RESIZE_HANDLES, withCurrentWindow, type ResizeHandle } from "./windowChrome";

/**
 * The theme's gradient behind everything: an underlay and one layer per colour mode. The style
 * sheet shows the layer of the current mode; until then all three are transparent.
 */
export function ThemeGradientLayer() {
  return (
    <div
      aria-hidden="true"
      data-kavel-gradient-layer=""
      className="kavel-theme-gradient-layer pointer-events-none fixed inset-0 -z-10"
    >
      <div className="kavel-theme-gradient-underlay absolute inset-0" />
      <div data-kavel-gradient="light" className="kavel-theme-gradient-layer-light absolute inset-0" />
      <div data-kavel-gradient="dark" className="kavel-theme-gradient-layer-dark absolute inset-0" />
    </div>
  );
}

function startResize(handle: ResizeHandle, event: MouseEvent) {
  if (event.button !== 0) return;
  event.preventDefault();
  void withCurrentWindow((w) => w.startResizeDragging(handle.direction), undefined);
}

/**
 * The eight invisible resize edges and corners over the whole frame, above the screens that cover
 * the content (as the title bar is); the rest lets pointers through.
 */
export function WindowResizeHandles() {
  return (
    <div
      aria-hidden="true"
      data-testid="window-resize-handles"
      className="pointer-events-none fixed inset-0 z-[56]"
      {...DRAG_REGION_NONE}
    >
      {WINDOW_RESIZE_HANDLES.map((handle) => (
        <div
          key={handle.direction}
          data-testid={handle.testId}
          className={cn("pointer-events-auto absolute", handle.className)}
          onMouseDown={(event) => startResize(handle, event)}
          {...DRAG_REGION_NONE}
        />
      ))}
    </div>
  );
}

/** The window's full-height frame: the gradient, the resize handles, then the children. */
export function AppFrame({ children }: { children?: ReactNode }) {
  return (
    <div className="relative isolate flex h-dvh flex-col overflow-hidden overscroll-none">
      <ThemeGradientLayer />
      <WindowResizeHandles />
      {children}
    </div>
  );
}

/** The rounded content surface below the title bar. */
export function ShellContentFrame({ children }: { children?: ReactNode }) {
  return (
    <div
      data-kavel-content-surface=""
      className="mt-px mr-2 mb-2 ml-px flex min-h-0 flex-1 flex-col overflow-hidden rounded-2xl bg-background"
    >
      {children}
    </div>
  );
}
