// The header of a conversation: its title (the bot's name opens its profile), a copy button, the
// about line, the turn owner bar, and on the right the members and, where people can be added,
// the add action and its menu.
import { Check, Copy, MoreHorizontal, UserPlus, Users } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { isChannelLikeEntry } from "../../chat/channels";
import { initialsOf } from "../../chat/chatRows";
import type { ConversationEntry } from "../../chat/conversationEntry";
import { conversationTitle } from "../../chat/conversationTitle";
import type { ChannelType } from "../../chat/events";
import { cn } from "../../platform/ui/cn";
import { useDismiss } from "./useDismiss";

export const COPIED_MARK_MS = 1_500;

export interface CommunityUser {
  name: string;
  role?: string;
}

export interface ChannelHeaderProps {
  entry?: ConversationEntry | null;
  fallbackTitle?: string | null;
  communityUsers?: readonly CommunityUser[];
  liveChannelType?: ChannelType;
  onAddMembers?: () => void;
  onOpenBotProfile?: () => void;
  ownerSlot?: ReactNode;
}

const ICON_BUTTON = "inline-flex h-8 items-center gap-1.5 rounded-md px-2 text-sm text-muted-foreground hover:bg-muted hover:text-foreground focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring";
const POPOVER = "absolute right-0 top-full z-30 mt-1 min-w-[14rem] rounded-lg border border-border bg-card p-1 text-sm shadow-lg";

function membersOf(entry: ConversationEntry | null | undefined, users: readonly CommunityUser[] | undefined): CommunityUser[] {
  if (users && users.length > 0) return [...users];
  if (!entry || entry.kind === "stream") return [];
  return [{ name: entry.label, role: entry.subtitle?.trim() || "Member" }];
}

function CopyName({ label }: { label: string }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return undefined;
    const timer = setTimeout(() => setCopied(false), COPIED_MARK_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = () => {
    navigator.clipboard?.writeText(label).then(
      () => setCopied(true),
      () => {},
    );
  };
  return (
    <button type="button" aria-label="Copy channel name" data-testid="chat-header-copy-name" className={ICON_BUTTON} onClick={copy}>
      {copied ? <Check aria-hidden="true" className="h-3.5 w-3.5 text-primary" /> : <Copy aria-hidden="true" className="h-3.5 w-3.5" />}
    </button>
  );
}

export function ChannelHeader({ entry, fallbackTitle, communityUsers, liveChannelType, onAddMembers, onOpenBotProfile, ownerSlot }: ChannelHeaderProps) {
  const [open, setOpen] = useState<"members" | "menu" | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const canAdd = Boolean(onAddMembers) && isChannelLikeEntry(entry, liveChannelType ? { channelType: liveChannelType } : null);
  const members = membersOf(entry, communityUsers);
  const title = conversationTitle(entry ?? null, fallbackTitle);
  const subtitle = entry ? entry.about?.trim() || entry.subtitle?.trim() : undefined;

  const closePopovers = useCallback(() => setOpen(null), []);
  useDismiss(Boolean(open), box, closePopovers);

  const add = () => {
    setOpen(null);
    onAddMembers?.();
  };

  return (
    <header data-testid="chat-header" className="flex items-start justify-between gap-3 border-b border-border px-4 py-3">
      <div className="min-w-0 flex-1">
        <div className="flex min-w-0 items-center gap-1">
          {entry?.kind === "bot" && onOpenBotProfile ? (
            <button type="button" data-testid="chat-header-bot-name" onClick={onOpenBotProfile} className="truncate text-base font-semibold text-foreground hover:underline">
              {title}
            </button>
          ) : (
            <h2 className="truncate text-base font-semibold text-foreground">{title}</h2>
          )}
          {entry && <CopyName label={entry.label} />}
        </div>
        {subtitle && <p className="truncate text-xs text-muted-foreground">{subtitle}</p>}
        {entry && ownerSlot}
      </div>
      <div ref={box} className="relative flex shrink-0 items-center gap-1">
        {canAdd && (
          <button type="button" data-testid="chat-header-add-members" className={ICON_BUTTON} onClick={add}>
            <UserPlus aria-hidden="true" className="h-4 w-4" />
            <span className="hidden sm:inline">Add members</span>
          </button>
        )}
        <button
          type="button"
          data-testid="chat-header-members"
          aria-expanded={open === "members"}
          className={ICON_BUTTON}
          onClick={() => setOpen((current) => (current === "members" ? null : "members"))}
        >
          {members.length === 0 ? (
            <Users aria-hidden="true" className="h-4 w-4" />
          ) : (
            <span className="flex gap-0.5">
              {members.slice(0, 3).map((member, i) => {
                const initials = initialsOf(member.name) || "·";
                return (
                  <span
                    key={`${member.name}-${i}`}
                    data-testid={`chat-header-chip-${initials}`}
                    title={member.name}
                    className="inline-flex h-7 w-7 shrink-0 items-center justify-center rounded-full border-2 border-card bg-muted text-[0.625rem] font-semibold text-foreground"
                  >
                    {initials}
                  </span>
                );
              })}
            </span>
          )}
          <span className="sm:hidden">Users</span>
          <span className="tabular-nums">{members.length}</span>
        </button>
        {canAdd && (
          <button
            type="button"
            aria-label="Channel actions"
            data-testid="chat-header-menu"
            aria-expanded={open === "menu"}
            className={ICON_BUTTON}
            onClick={() => setOpen((current) => (current === "menu" ? null : "menu"))}
          >
            <MoreHorizontal aria-hidden="true" className="h-4 w-4" />
          </button>
        )}
        {open === "members" && (
          <div data-testid="chat-header-members-popover" className={POPOVER}>
            {members.map((member, i) => (
              <div key={`${member.name}-${i}`} className="flex items-center justify-between gap-3 rounded-md px-2 py-1.5">
                <span className="truncate text-foreground">{member.name}</span>
                <span className="shrink-0 text-xs text-muted-foreground">{member.role || "Member"}</span>
              </div>
            ))}
            {canAdd && (
              <button type="button" data-testid="chat-header-members-add" className={cn(ICON_BUTTON, "w-full")} onClick={add}>
                <UserPlus aria-hidden="true" className="h-4 w-4" />
                Add members
              </button>
            )}
          </div>
        )}
        {open === "menu" && canAdd && (
          <div data-testid="chat-header-menu-popover" className={POPOVER}>
            <button type="button" data-testid="chat-header-menu-add-members" className={cn(ICON_BUTTON, "w-full")} onClick={add}>
              <UserPlus aria-hidden="true" className="h-4 w-4" />
              Add members
            </button>
          </div>
        )}
      </div>
    </header>
  );
}
