// The framework's page-side window interface: the current window's commands as methods. Loaded on
// demand (`import("./frameworkWindow")`), so it ships as a script module of its own, and only used
// through getCurrentWindowSafe (windowChrome.ts), which turns every failure into nothing.
import { BRIDGE_UNAVAILABLE, invoke, isNativeShell } from "./bridge";

/** The edges and corners the framework's resize drag takes, by its own names. */
export type ResizeDirection = "North" | "South" | "East" | "West" | "NorthWest" | "NorthEast" | "SouthWest" | "SouthEast";

/** The window the page runs in (the framework addresses the caller's window by default). */
export interface FrameworkWindow {
  isMaximized(): Promise<boolean>;
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  setTitle(title: string): Promise<void>;
  /** Moves the window with the mouse from the button press that is under way. */
  startDragging(): Promise<void>;
  /** Resizes the window from that edge or corner with the press that is under way. */
  startResizeDragging(direction: ResizeDirection): Promise<void>;
}

function windowCommand(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return invoke(`plugin:window|${command}`, args);
}

/** The window the page runs in. Throws outside the desktop program, where there is none. */
export function getCurrentWindow(): FrameworkWindow {
  if (!isNativeShell()) throw new Error(BRIDGE_UNAVAILABLE);
  const run = async (command: string, args?: Record<string, unknown>) => {
    await windowCommand(command, args);
  };
  return {
    isMaximized: async () => (await windowCommand("is_maximized")) === true,
    minimize: () => run("minimize"),
    toggleMaximize: () => run("toggle_maximize"),
    close: () => run("close"),
    setTitle: (title) => run("set_title", { value: title }),
    startDragging: () => run("start_dragging"),
    startResizeDragging: (direction) => run("start_resize_dragging", { value: direction }),
  };
}
