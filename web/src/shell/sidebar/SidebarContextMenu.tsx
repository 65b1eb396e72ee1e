import { useEffect, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useEscapeKey } from "../../platform/ui/escapeKey";

export interface MenuPosition {
  id: string;
  x: number;
  y: number;
}

const MENU_WIDTH_ROOM = 180;
const MENU_HEIGHT_ROOM = 52;
const EDGE = 8;

/** Where the menu goes: beside the pointer, kept inside the window with a margin. */
export function contextMenuPlacement(x: number, y: number, width: number, height: number): { left: number; top: number } {
  return {
    left: Math.max(EDGE, Math.min(x + 8, width - MENU_WIDTH_ROOM)),
    top: Math.max(EDGE, Math.min(y, height - MENU_HEIGHT_ROOM)),
  };
}

export const MENU_ITEM_CLASS =
  "flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-sm text-foreground hover:bg-accent hover:text-accent-foreground";

export interface SidebarContextMenuProps {
  menu: MenuPosition;
  testId: string;
  onClose: () => void;
  children: ReactNode;
}

/** A row's right-click menu, drawn over everything; a press outside it or Escape closes it. */
export function SidebarContextMenu({ menu, testId, onClose, children }: SidebarContextMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  useEscapeKey(onClose);
  useEffect(() => {
    const onPointer = (event: MouseEvent) => {
      if (ref.current && event.target instanceof Node && ref.current.contains(event.target)) return;
      onClose();
    };
    document.addEventListener("mousedown", onPointer);
    return () => document.removeEventListener("mousedown", onPointer);
  }, [onClose]);
  const { left, top } = contextMenuPlacement(menu.x, menu.y, window.innerWidth, window.innerHeight);
  return createPortal(
    <div
      ref={ref}
      role="menu"
      data-testid={testId}
      style={{ left, top }}
      className="fixed z-50 min-w-40 rounded-md border border-border bg-popover p-1 text-popover-foreground shadow-lg"
    >
      {children}
    </div>,
    document.body,
  );
}

/** One entry of a row's menu. */
export function MenuItem({ testId, onClick, children }: { testId: string; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" role="menuitem" data-testid={testId} className={MENU_ITEM_CLASS} onClick={onClick}>
      {children}
    </button>
  );
}
