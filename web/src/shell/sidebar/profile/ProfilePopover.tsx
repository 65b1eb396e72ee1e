// The popover of the sidebar's profile card: who the member is, presence and status, this week's
// usage, and the way into the settings.
import { useEffect, useRef, useState } from "react";
import { initialsOf } from "../../../chat/chatRows";
import { useSettings, useUpdateSettings, type ProfileSettings } from "../../../platform/settings";
import { Button } from "../../../platform/ui/Button";
import { cn } from "../../../platform/ui/cn";
import { WeeklyUsageFlyout, type UsageSummaryView } from "./WeeklyUsageFlyout";

export const PROFILE_PRESENCES = ["online", "away", "offline"] as const;
export type ProfilePresence = (typeof PROFILE_PRESENCES)[number];

export const PRESENCE_DOT_CLASSES: Readonly<Record<string, string>> = Object.freeze({
  online: "bg-emerald-500",
  away: "bg-amber-500",
  busy: "bg-rose-500",
  offline: "bg-muted-foreground/50",
});

export interface ProfilePopoverProps {
  open: boolean;
  profile: ProfileSettings;
  onClose: () => void;
  onOpenSettings: () => void;
  onPresenceChange: (presence: ProfilePresence) => void;
  onStatusChange: (statusText: string) => void;
  usageSummary?: UsageSummaryView | null;
  usageLoading?: boolean;
  /** Where "Change limit" leads; the settings when not given. */
  onOpenUsageSettings?: () => void;
}

export function ProfilePopover(props: ProfilePopoverProps) {
  return props.open ? <OpenProfilePopover {...props} /> : null;
}

function OpenProfilePopover({
  profile,
  onClose,
  onOpenSettings,
  onPresenceChange,
  onStatusChange,
  usageSummary,
  usageLoading = false,
  onOpenUsageSettings,
}: ProfilePopoverProps) {
  const updateSettings = useUpdateSettings();
  const rootRef = useRef<HTMLDivElement>(null);
  // The latest callbacks, for the document listeners registered once.
  const actions = useRef({ onClose, onOpenSettings });
  useEffect(() => {
    actions.current = { onClose, onOpenSettings };
  });

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.metaKey || event.ctrlKey) && event.key === ",") {
        event.preventDefault();
        actions.current.onOpenSettings();
      } else if (event.key === "Escape") {
        actions.current.onClose();
      }
    };
    const onPress = (event: MouseEvent) => {
      if (!(event.target instanceof Node) || !rootRef.current?.contains(event.target)) actions.current.onClose();
    };
    window.addEventListener("keydown", onKey);
    document.addEventListener("mousedown", onPress);
    return () => {
      window.removeEventListener("keydown", onKey);
      document.removeEventListener("mousedown", onPress);
    };
  }, []);

  // The profile shown may be merged with the directory's answer (its name, its e-mail, "You"): only
  // the field the member changed goes into their own settings, so the rest of what they set stays.
  const choosePresence = (presence: ProfilePresence) => {
    onPresenceChange(presence);
    updateSettings((current) => ({ profile: { ...current.profile, presence } }));
  };
  const saveStatus = (statusText: string) => {
    onStatusChange(statusText);
    updateSettings((current) => ({ profile: { ...current.profile, statusText } }));
  };
  const changeLimit = () => {
    onClose();
    (onOpenUsageSettings ?? onOpenSettings)();
  };

  return (
    <div
      ref={rootRef}
      data-testid="profile-popover"
      role="dialog"
      aria-label="Profile"
      className="w-72 space-y-3 rounded-xl border border-border bg-popover p-3 text-popover-foreground shadow-xl"
    >
      <div className="flex items-center gap-3">
        <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-primary/15 text-sm font-semibold text-primary">
          {initialsOf(profile.displayName) || "YO"}
        </div>
        <div className="min-w-0">
          <div className="truncate text-sm font-semibold">{profile.displayName}</div>
          {profile.title ? <div className="truncate text-xs text-muted-foreground">{profile.title}</div> : null}
        </div>
      </div>
      <div role="group" aria-label="Presence" className="flex gap-1">
        {PROFILE_PRESENCES.map((presence) => (
          <button
            key={presence}
            type="button"
            data-testid={`profile-presence-${presence}`}
            aria-pressed={profile.presence === presence}
            onClick={() => choosePresence(presence)}
            className={cn(
              "flex flex-1 items-center justify-center gap-1.5 rounded-md px-2 py-1 text-xs capitalize hover:bg-accent",
              profile.presence === presence && "bg-accent text-accent-foreground",
            )}
          >
            <span aria-hidden="true" className={cn("h-2 w-2 rounded-full", PRESENCE_DOT_CLASSES[presence])} />
            {presence}
          </button>
        ))}
      </div>
      <StatusEditor statusText={profile.statusText} onSave={saveStatus} />
      <WeeklyUsageFlyout summary={usageSummary} loading={usageLoading} onChangeLimit={changeLimit} />
      <button
        type="button"
        data-testid="profile-open-settings"
        onClick={onOpenSettings}
        className="flex w-full items-center justify-between rounded-md px-2 py-1.5 text-sm hover:bg-accent"
      >
        <span>Settings</span>
        <kbd className="text-xs text-muted-foreground">⌘,</kbd>
      </button>
    </div>
  );
}

function StatusEditor({ statusText, onSave }: { statusText: string; onSave: (text: string) => void }) {
  const stored = useSettings().profile.statusText;
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(stored);
  // The field follows the stored text when that changes.
  const [seen, setSeen] = useState(stored);
  if (seen !== stored) {
    setSeen(stored);
    setDraft(stored);
  }
  const save = () => {
    onSave(draft);
    setEditing(false);
  };

  if (!editing) {
    return (
      <button
        type="button"
        data-testid="profile-update-status"
        onClick={() => setEditing(true)}
        className="flex w-full flex-col items-start rounded-md px-2 py-1.5 text-left text-sm hover:bg-accent"
      >
        <span>Update status</span>
        {statusText ? <span className="truncate text-xs text-muted-foreground">{statusText}</span> : null}
      </button>
    );
  }
  return (
    <div className="flex gap-2">
      <input
        autoFocus
        data-testid="profile-status-input"
        aria-label="Status"
        value={draft}
        onChange={(event) => setDraft(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            save();
          } else if (event.key === "Escape") {
            // Leaves editing only; the popover stays open.
            event.stopPropagation();
            event.nativeEvent.stopImmediatePropagation();
            setEditing(false);
          }
        }}
        className="h-8 min-w-0 flex-1 rounded-md border border-input bg-background px-2 text-sm focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring"
      />
      <Button size="sm" data-testid="profile-status-save" onClick={save}>
        Save status
      </Button>
    </div>
  );
}
