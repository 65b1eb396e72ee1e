import { useCallback, useState, type MouseEvent } from "react";
import type { ConversationEntry } from "../../chat/conversationEntry";
import { ListSkeleton } from "./ListSkeleton";
import { rowClass } from "./rowStyle";
import { MenuItem, SidebarContextMenu, type MenuPosition } from "./SidebarContextMenu";
import { SidebarSection } from "./SidebarSection";
import { UnreadBadge } from "./UnreadBadge";

export interface ChannelListProps {
  entries: readonly ConversationEntry[];
  activeChannelId?: string | null;
  loading?: boolean;
  creating?: boolean;
  onSelect: (id: string) => void;
  onCreate?: () => void;
  onAddMembers?: (id: string) => void;
  onHide?: (id: string) => void;
  onLeave?: (id: string) => void;
}

export function ChannelList({ entries, activeChannelId, loading, creating, onSelect, onCreate, onAddMembers, onHide, onLeave }: ChannelListProps) {
  const [menu, setMenu] = useState<MenuPosition | null>(null);
  const close = useCallback(() => setMenu(null), []);
  const hasActions = Boolean(onAddMembers || onHide || onLeave);
  const openMenu = (id: string) => (event: MouseEvent) => {
    if (!hasActions) return;
    event.preventDefault();
    setMenu({ id, x: event.clientX, y: event.clientY });
  };
  const run = (action: (id: string) => void) => () => {
    const id = menu?.id;
    setMenu(null);
    if (id !== undefined) action(id);
  };
  return (
    <SidebarSection title="Channels" testId="stream-list" addLabel="Create channel" onAdd={creating ? undefined : onCreate}>
      {loading && entries.length === 0 ? <ListSkeleton /> : null}
      <ul className="space-y-0.5 px-1">
        {entries.map((entry) => (
          <li key={entry.id}>
            <button
              type="button"
              data-testid={`channel-row-${entry.name}`}
              aria-current={entry.id === activeChannelId ? "true" : undefined}
              className={rowClass(entry.id === activeChannelId)}
              onClick={() => onSelect(entry.id)}
              onContextMenu={openMenu(entry.id)}
            >
              <span className="truncate">#{entry.label}</span>
              <UnreadBadge count={entry.unreadCount ?? 0} />
            </button>
          </li>
        ))}
      </ul>
      {menu ? (
        <SidebarContextMenu menu={menu} testId="channel-context-menu" onClose={close}>
          {onAddMembers ? <MenuItem testId="channel-context-add-members" onClick={run(onAddMembers)}>Add members</MenuItem> : null}
          {onHide ? <MenuItem testId="channel-context-hide" onClick={run(onHide)}>Hide from sidebar</MenuItem> : null}
          {onLeave ? <MenuItem testId="channel-context-leave" onClick={run(onLeave)}>Leave</MenuItem> : null}
        </SidebarContextMenu>
      ) : null}
    </SidebarSection>
  );
}
