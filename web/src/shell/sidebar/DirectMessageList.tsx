import type { ConversationEntry } from "../../chat/conversationEntry";
import { normalizePresence, presenceDotClass } from "../../chat/channels";
import { cn } from "../../platform/ui/cn";
import { ListSkeleton } from "./ListSkeleton";
import { PresenceChip } from "./PresenceChip";
import { avatarLetter, rowSlug } from "./rowSlug";
import { MenuItem, SidebarContextMenu } from "./SidebarContextMenu";
import { SidebarRowButton, SidebarRowLabel } from "./SidebarRowButton";
import { SidebarSection } from "./SidebarSection";
import { UnreadBadge } from "./UnreadBadge";
import { useRowMenu } from "./useRowMenu";

export interface DirectMessageListProps {
  entries: readonly ConversationEntry[];
  isEntryActive: (entry: ConversationEntry) => boolean;
  loading?: boolean;
  onSelect: (id: string) => void;
  onNewMessage?: () => void;
  /** Hides the conversation and leaves it. */
  onRemove?: (id: string) => void;
}

export function DirectMessageList({ entries, isEntryActive, loading, onSelect, onNewMessage, onRemove }: DirectMessageListProps) {
  const { menu, close, openMenu, act } = useRowMenu(Boolean(onRemove));
  return (
    <SidebarSection title="Direct messages" testId="dm-list" addLabel="New direct message" onAdd={onNewMessage}>
      {entries.length === 0 ? (
        loading ? <ListSkeleton /> : <p className="px-3 py-1 text-xs text-muted-foreground">No conversations yet</p>
      ) : null}
      <ul className="space-y-0.5 px-1">
        {entries.map((entry) => {
          const presence = normalizePresence(entry.presence ?? "offline");
          const slug = rowSlug(entry.label);
          return (
            <SidebarRowButton
              key={entry.id}
              testId={`person-row-${slug}`}
              active={isEntryActive(entry)}
              onClick={() => onSelect(entry.id)}
              onContextMenu={openMenu(entry.id)}
            >
              <span className="relative inline-flex h-5 w-5 shrink-0 items-center justify-center rounded-full bg-muted text-[10px] font-semibold text-foreground">
                {avatarLetter(entry.label)}
                <span
                  className={cn("absolute -bottom-0.5 -right-0.5 h-2 w-2 rounded-full ring-2 ring-sidebar", presenceDotClass(presence))}
                  aria-hidden="true"
                />
              </span>
              <SidebarRowLabel label={entry.label} title={entry.label} />
              <UnreadBadge count={entry.unreadCount ?? 0} />
              <PresenceChip presence={presence} testId={`person-presence-${slug}`} />
            </SidebarRowButton>
          );
        })}
      </ul>
      {menu && onRemove ? (
        <SidebarContextMenu menu={menu} testId="dm-context-menu" onClose={close}>
          <MenuItem testId="dm-context-remove" onClick={act(onRemove)}>
            Remove
          </MenuItem>
        </SidebarContextMenu>
      ) : null}
    </SidebarSection>
  );
}
