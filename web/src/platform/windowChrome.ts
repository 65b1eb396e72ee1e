// The page draws the frameless window's own chrome: the title bar that drags the window, the
// window buttons and the eight resize edges and corners. This module holds what those views share:
// the title, the window handle, the drag-region marker and the resize handles.
import type { FrameworkWindow, ResizeDirection } from "./frameworkWindow";

/** The application's title: the document's and the window's. */
export const APP_TITLE = "Tavrin";

/**
 * The framework's drag-region marker. "deep": the element and everything inside it drag the
 * window; "false": nothing inside it does (buttons, resize handles).
 */
export const DRAG_REGION_ATTRIBUTE = "data-tavrin-drag-region";
export const DRAG_REGION_DEEP = { [DRAG_REGION_ATTRIBUTE]: "deep" } as const;
export const DRAG_REGION_NONE = { [DRAG_REGION_ATTRIBUTE]: "false" } as const;

/** Whether `target` lies inside an element marked as not draggable. */
export function isInsideNoDragRegion(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(`[${DRAG_REGION_ATTRIBUTE}="false"]`) !== null;
}

/**
 * The current window, or null where there is none (a plain browser) or its interface did not
 * load. The interface is a script module of its own, fetched the first time it is needed.
 */
export async function getCurrentWindowSafe(): Promise<FrameworkWindow | null> {
  try {
    const { getCurrentWindow } = await import("./frameworkWindow");
    return getCurrentWindow();
  } catch {
    return null;
  }
}

/**
 * Runs `operation` on the current window; no window or a failed operation gives `fallback`.
 * Window operations never fail their caller: the window's own state is the truth.
 */
export async function withCurrentWindow<T>(operation: (w: FrameworkWindow) => Promise<T>, fallback: T): Promise<T> {
  const w = await getCurrentWindowSafe();
  if (!w) return fallback;
  try {
    return await operation(w);
  } catch {
    return fallback;
  }
}

export interface ResizeHandle {
  direction: ResizeDirection;
  testId: string;
  /** Placement and cursor, as utility classes; every handle is 6 px thick. */
  className: string;
}

/** The eight resize handles, in the order they are drawn. Edges stop 6 px short of the corners. */
export const WINDOW_RESIZE_HANDLES: readonly ResizeHandle[] = Object.freeze([
  { direction: "North", testId: "window-resize-n", className: "top-0 right-[6px] left-[6px] h-[6px] cursor-ns-resize" },
  { direction: "South", testId: "window-resize-s", className: "right-[6px] bottom-0 left-[6px] h-[6px] cursor-ns-resize" },
  { direction: "East", testId: "window-resize-e", className: "top-[6px] right-0 bottom-[6px] w-[6px] cursor-ew-resize" },
  { direction: "West", testId: "window-resize-w", className: "top-[6px] bottom-[6px] left-0 w-[6px] cursor-ew-resize" },
  { direction: "NorthWest", testId: "window-resize-nw", className: "top-0 left-0 h-[6px] w-[6px] cursor-nwse-resize" },
  { direction: "NorthEast", testId: "window-resize-ne", className: "top-0 right-0 h-[6px] w-[6px] cursor-nesw-resize" },
  { direction: "SouthWest", testId: "window-resize-sw", className: "bottom-0 left-0 h-[6px] w-[6px] cursor-nesw-resize" },
  { direction: "SouthEast", testId: "window-resize-se", className: "right-0 bottom-0 h-[6px] w-[6px] cursor-nwse-resize" },
]);
