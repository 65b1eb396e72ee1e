import { ChevronDown, ChevronRight, Plus } from "lucide-react";
import { useState, type ReactNode } from "react";

export interface SidebarSectionProps {
  title: string;
  testId: string;
  onAdd?: () => void;
  addLabel?: string;
  defaultCollapsed?: boolean;
  children: ReactNode;
}

/** A titled block of the sidebar's remainder that the member can fold away (for this session only). */
export function SidebarSection({ title, testId, onAdd, addLabel = "Add", defaultCollapsed = false, children }: SidebarSectionProps) {
  const [collapsed, setCollapsed] = useState(defaultCollapsed);
  const Chevron = collapsed ? ChevronRight : ChevronDown;
  return (
    <section className="sidebar-remainder-section" data-testid={testId} data-collapsed={collapsed ? "true" : "false"}>
      <div className="flex items-center gap-1 px-2">
        <button
          type="button"
          aria-expanded={!collapsed}
          onClick={() => setCollapsed((c) => !c)}
          className="flex flex-1 items-center gap-1 py-1 text-[11px] font-semibold uppercase tracking-wide text-muted-foreground hover:text-foreground"
        >
          <Chevron className="h-3 w-3" aria-hidden="true" />
          {title.toUpperCase()}
        </button>
        {onAdd ? (
          <button
            type="button"
            data-testid={`${testId}-add`}
            aria-label={addLabel}
            title={addLabel}
            onClick={onAdd}
            className="rounded p-1 text-muted-foreground hover:bg-accent hover:text-foreground"
          >
            <Plus className="h-3.5 w-3.5" aria-hidden="true" />
          </button>
        ) : null}
      </div>
      {collapsed ? null : <div className="sidebar-remainder-section-body" data-testid={`${testId}-body`}>{children}</div>}
    </section>
  );
}
