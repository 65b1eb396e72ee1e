// The shell's keyboard shortcuts: window key presses with Ctrl (Cmd on a Mac), each one a row of
// the table the shell hands to `useShellShortcuts`. Ctrl/Cmd+K is the sidebar's (its palette).
import { useEffect, useLayoutEffect, useRef } from "react";

export interface ShellShortcut {
  /** `KeyboardEvent.key`, compared in lower case. */
  key: string;
  /** Shift must be held (true) or must not be (false or absent). */
  shift?: boolean;
  run: () => void;
}

type KeyPress = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">;

/** The shortcut the key press means, if any. */
export function matchShortcut(event: KeyPress, shortcuts: readonly ShellShortcut[]): ShellShortcut | undefined {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return undefined;
  const key = event.key.toLowerCase();
  return shortcuts.find((s) => s.key.toLowerCase() === key && Boolean(s.shift) === event.shiftKey);
}

/** Listens for the whole life of the shell; the latest table is used at each press. */
export function useShellShortcuts(shortcuts: readonly ShellShortcut[]): void {
  const latest = useRef(shortcuts);
  useLayoutEffect(() => {
    latest.current = shortcuts;
  });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const shortcut = matchShortcut(event, latest.current);
      if (!shortcut) return;
      event.preventDefault();
      shortcut.run();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
