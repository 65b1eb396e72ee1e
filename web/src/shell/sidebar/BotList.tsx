import type { ConversationEntry } from "../../chat/conversationEntry";
import { isBuiltinAgentBotId, isLegacyPlatformBotId } from "../../chat/agentIdentity";
import { WorkingIndicator } from "../WorkingIndicator";
import {
  BOT_ROW_STATUS_LABELS,
  arrangeBotRows,
  botBadgeCount,
  botRowState,
  botRowStatus,
  hideBotRow,
  isBotRowUnread,
  markBotRead,
  markBotUnread,
  setBotPinned,
  useBotRowState,
} from "./botRowState";
import { avatarLetter, rowSlug } from "./rowSlug";
import { MenuItem, SidebarContextMenu, type MenuPosition } from "./SidebarContextMenu";
import { SidebarRowButton, SidebarRowLabel } from "./SidebarRowButton";
import { SidebarSection } from "./SidebarSection";
import { UnreadBadge } from "./UnreadBadge";
import { useRowMenu } from "./useRowMenu";

export interface BotListProps {
  entries: readonly ConversationEntry[];
  isEntryActive: (entry: ConversationEntry) => boolean;
  /** The shell reports a busy agent. */
  botWorking?: boolean;
  /** The entry the busy agent belongs to. */
  workingEntryId?: string;
  needsAttentionIds?: readonly string[];
  onSelect: (id: string) => void;
  onNewAgent?: () => void;
  onEditProfile?: (id: string) => void;
  onDelete?: (id: string) => void;
}

/** The built-in bot and its earlier names cannot be deleted. */
function canDeleteBot(id: string): boolean {
  return !isBuiltinAgentBotId(id) && !isLegacyPlatformBotId(id);
}

export function BotList(props: BotListProps) {
  const { entries, isEntryActive, botWorking, workingEntryId, needsAttentionIds = [], onSelect, onNewAgent, onEditProfile, onDelete } = props;
  const state = useBotRowState();
  const { menu, close, openMenu, act } = useRowMenu();
  const rows = arrangeBotRows(entries, state);
  return (
    <SidebarSection title="Bots" testId="bot-list" addLabel="Create new Bot" onAdd={onNewAgent}>
      {rows.length === 0 ? <p className="px-3 py-1 text-xs text-muted-foreground">No bots yet</p> : null}
      <ul className="space-y-0.5 px-1">
        {rows.map((entry) => {
          const working = Boolean(botWorking) && entry.id === workingEntryId;
          const unread = isBotRowUnread(state, entry.id, entry.unreadCount);
          const status = botRowStatus({ working, needsAttention: needsAttentionIds.includes(entry.id), unread });
          const statusLabel = BOT_ROW_STATUS_LABELS[status];
          const slug = rowSlug(entry.label);
          return (
            <SidebarRowButton
              key={entry.id}
              testId={`bot-row-${slug}`}
              active={isEntryActive(entry)}
              onClick={() => {
                markBotRead(entry.id);
                onSelect(entry.id);
              }}
              onContextMenu={openMenu(entry.id)}
            >
              <span className="inline-flex h-5 w-5 shrink-0 items-center justify-center rounded-md bg-primary/15 text-[10px] font-semibold text-foreground">
                {avatarLetter(entry.label)}
              </span>
              <SidebarRowLabel label={entry.label} />
              {statusLabel ? (
                <span data-testid={`bot-state-${entry.id}`} className="shrink-0 text-[11px] text-muted-foreground">
                  {statusLabel}
                </span>
              ) : null}
              {working ? (
                <span data-testid={`bot-working-${slug}`} className="shrink-0">
                  <WorkingIndicator />
                </span>
              ) : null}
              <UnreadBadge count={botBadgeCount(unread, entry.unreadCount)} />
            </SidebarRowButton>
          );
        })}
      </ul>
      {menu ? <BotMenu menu={menu} close={close} act={act} onEditProfile={onEditProfile} onDelete={onDelete} /> : null}
    </SidebarSection>
  );
}

interface BotMenuProps {
  menu: MenuPosition;
  close: () => void;
  act: (action: (id: string) => void) => () => void;
  onEditProfile?: (id: string) => void;
  onDelete?: (id: string) => void;
}

function BotMenu({ menu, close, act, onEditProfile, onDelete }: BotMenuProps) {
  const pinned = botRowState.get().pinned.has(menu.id);
  return (
    <SidebarContextMenu menu={menu} testId="bot-context-menu" onClose={close}>
      <MenuItem testId="bot-context-pin" onClick={act((id) => setBotPinned(id, !pinned))}>
        {pinned ? "Unpin" : "Pin"}
      </MenuItem>
      <MenuItem testId="bot-context-read" onClick={act(markBotRead)}>Mark read</MenuItem>
      <MenuItem testId="bot-context-unread" onClick={act(markBotUnread)}>Mark unread</MenuItem>
      {menu.id.trim() !== "" ? <MenuItem testId="bot-context-hide" onClick={act(hideBotRow)}>Hide</MenuItem> : null}
      {onDelete && canDeleteBot(menu.id) ? <MenuItem testId="bot-context-delete" onClick={act(onDelete)}>Delete</MenuItem> : null}
      {onEditProfile ? <MenuItem testId="bot-context-edit" onClick={act(onEditProfile)}>Edit profile</MenuItem> : null}
    </SidebarContextMenu>
  );
}
