import type { ConversationEntry } from "../../chat/conversationEntry";
import { ListSkeleton } from "./ListSkeleton";
import { SidebarRowButton } from "./SidebarRowButton";
import { MenuItem, SidebarContextMenu } from "./SidebarContextMenu";
import { SidebarSection } from "./SidebarSection";
import { UnreadBadge } from "./UnreadBadge";
import { useRowMenu } from "./useRowMenu";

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
  const { menu, close, openMenu, act } = useRowMenu(Boolean(onAddMembers || onHide || onLeave));
  return (
    <SidebarSection title="Channels" testId="stream-list" addLabel="Create channel" onAdd={creating ? undefined : onCreate}>
      {loading && entries.length === 0 ? <ListSkeleton /> : null}
      <ul className="space-y-0.5 px-1">
        {entries.map((entry) => (
          <SidebarRowButton
            key={entry.id}
            testId={`channel-row-${entry.name}`}
            active={entry.id === activeChannelId}
            onClick={() => onSelect(entry.id)}
            onContextMenu={openMenu(entry.id)}
          >
            <span className="truncate">#{entry.label}</span>
            <UnreadBadge count={entry.unreadCount ?? 0} />
          </SidebarRowButton>
        ))}
      </ul>
      {menu ? (
        <SidebarContextMenu menu={menu} testId="channel-context-menu" onClose={close}>
          {onAddMembers ? <MenuItem testId="channel-context-add-members" onClick={act(onAddMembers)}>Add members</MenuItem> : null}
          {onHide ? <MenuItem testId="channel-context-hide" onClick={act(onHide)}>Hide from sidebar</MenuItem> : null}
          {onLeave ? <MenuItem testId="channel-context-leave" onClick={act(onLeave)}>Leave</MenuItem> : null}
        </SidebarContextMenu>
      ) : null}
    </SidebarSection>
  );
}
