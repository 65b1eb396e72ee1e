import { useCallback, useState, type MouseEvent } from "react";
import type { MenuPosition } from "./SidebarContextMenu";

export interface RowMenu {
  /** Where the open menu stands and whose row it is; null while none is open. */
  menu: MenuPosition | null;
  close: () => void;
  /** The right-click handler of a row; without actions the browser's own menu shows. */
  openMenu: (id: string) => (event: MouseEvent) => void;
  /** A menu entry's handler: closes the menu, then runs the action on its row. */
  act: (action: (id: string) => void) => () => void;
}

/** The right-click menu of a sidebar list's rows. */
export function useRowMenu(hasActions = true): RowMenu {
  const [menu, setMenu] = useState<MenuPosition | null>(null);
  const close = useCallback(() => setMenu(null), []);
  const openMenu = (id: string) => (event: MouseEvent) => {
    if (!hasActions) return;
    event.preventDefault();
    setMenu({ id, x: event.clientX, y: event.clientY });
  };
  const act = (action: (id: string) => void) => () => {
    const id = menu?.id;
    setMenu(null);
    if (id !== undefined) action(id);
  };
  return { menu, close, openMenu, act };
}
