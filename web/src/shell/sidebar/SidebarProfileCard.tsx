import { useState } from "react";
import { initialsOf } from "../../chat/chatRows";
import { isRelayConnecting } from "../../chat/relayClient";
import { PRESENCE_DOT_CLASSES, ProfilePopover, type UsageSummaryView } from "./profile";
import { useSettings } from "../../platform/settings";
import { cn } from "../../platform/ui/cn";
import { useWorkingBeat } from "../workingBeat";
import { mergeProfiles, type RelayProfileFields } from "../../chat/relayHelpers";

/** The member's AI usage as the shell fetched it: the summary (none yet, or none to be had) and whether it is on its way. */
export interface SidebarUsage {
  data?: UsageSummaryView | null;
  isLoading?: boolean;
}

export interface SidebarProfileCardProps {
  /** The member's directory record, as far as the card names the member. */
  member?: RelayProfileFields | null;
  usage?: SidebarUsage;
  relayConnected: boolean;
  connectionState?: string;
  relayStatus?: string;
  onOpenSettings: () => void;
  onOpenUsageSettings?: () => void;
}

/** The line under the member's name: the relay while it connects, else the member's status or the relay's word. */
export function profileStatusLine(
  connected: boolean,
  connectionState: string,
  statusText: string,
  relayStatus: string,
): { connecting: boolean; text: string } {
  if (isRelayConnecting(connectionState)) return { connecting: true, text: "Connecting to community chat" };
  if (statusText.trim() !== "") return { connecting: false, text: statusText.trim() };
  const word = relayStatus.trim() || (connected ? "connected" : "disconnected");
  return { connecting: false, text: `relay ${word}` };
}

/** The status dot while the chat connects: it blinks on the working indicators' beat. */
function ConnectingDot() {
  const beat = useWorkingBeat();
  return <span aria-hidden="true" data-testid="relay-connecting-dot" className={cn("h-1.5 w-1.5 rounded-full bg-amber-500", beat !== 0 && "opacity-40")} />;
}

export function SidebarProfileCard(props: SidebarProfileCardProps) {
  const { member, usage, relayConnected, connectionState = "disconnected", relayStatus = "", onOpenSettings, onOpenUsageSettings } = props;
  const settings = useSettings();
  const [open, setOpen] = useState(false);
  const profile = mergeProfiles(settings.profile, member);
  const line = profileStatusLine(relayConnected, connectionState, profile.statusText, relayStatus);
  const presence = profile.presence.trim().toLowerCase();
  const closeThen = (action: () => void) => () => {
    setOpen(false);
    action();
  };
  return (
    <div data-sidebar="footer" className="relative border-t border-border px-2 py-2">
      {open ? (
        <div className="absolute bottom-full left-2 z-40 mb-2">
          <ProfilePopover
            open
            profile={profile}
            onClose={() => setOpen(false)}
            onOpenSettings={closeThen(onOpenSettings)}
            onOpenUsageSettings={closeThen(onOpenUsageSettings ?? onOpenSettings)}
            onPresenceChange={() => {}}
            onStatusChange={() => {}}
            usageSummary={usage?.data ?? null}
            usageLoading={usage?.isLoading ?? false}
          />
        </div>
      ) : null}
      <button
        type="button"
        data-testid="sidebar-profile-card"
        aria-expanded={open}
        onMouseDown={(event) => event.stopPropagation()}
        onClick={() => setOpen((o) => !o)}
        className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left hover:bg-accent"
      >
        <span
          data-testid="sidebar-profile-avatar"
          className="relative inline-flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-primary/15 text-xs font-semibold text-primary"
        >
          {initialsOf(profile.displayName) || "YO"}
          <span
            aria-hidden="true"
            className={cn("absolute -bottom-0.5 -right-0.5 h-2.5 w-2.5 rounded-full ring-2 ring-sidebar", PRESENCE_DOT_CLASSES[presence] ?? PRESENCE_DOT_CLASSES.offline)}
          />
        </span>
        <span className="min-w-0 flex-1">
          <span className="sidebar-profile-name block truncate text-sm font-medium text-foreground">{profile.displayName}</span>
          <span data-testid={line.connecting ? "relay-connecting" : undefined} className="sidebar-profile-status flex items-center gap-1.5 text-[11px] text-muted-foreground">
            {line.connecting ? (
              <ConnectingDot />
            ) : (
              <span aria-hidden="true" className={cn("h-1.5 w-1.5 rounded-full", relayConnected ? "bg-primary" : "bg-destructive")} />
            )}
            <span className="truncate">{line.text}</span>
          </span>
        </span>
      </button>
    </div>
  );
}
