import type { MouseEvent, ReactNode } from "react";
import { rowClass } from "./rowStyle";

export interface SidebarRowButtonProps {
  testId: string;
  /** Its conversation is the open one. */
  active: boolean;
  onClick: () => void;
  onContextMenu?: (event: MouseEvent) => void;
  children: ReactNode;
}

/** One row of a sidebar list: a button in its list item, highlighted while its conversation is open. */
export function SidebarRowButton({ testId, active, onClick, onContextMenu, children }: SidebarRowButtonProps) {
  return (
    <li>
      <button
        type="button"
        data-testid={testId}
        aria-current={active ? "true" : undefined}
        className={rowClass(active)}
        onClick={onClick}
        onContextMenu={onContextMenu}
      >
        {children}
      </button>
    </li>
  );
}

/** A row's name, cut short with an ellipsis when the sidebar is too narrow for it. */
export function SidebarRowLabel({ label, title }: { label: string; title?: string }) {
  return (
    <span className="min-w-0 flex-1 truncate" title={title}>
      {label}
    </span>
  );
}
