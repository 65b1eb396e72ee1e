// Settings → Notifications: alerts, quiet hours, per-channel and per-bot mutes, and sounds.
import {
  NOTIFICATION_SOUND_KINDS,
  useSettings,
  type NotificationSettings,
  type QuietHours,
} from "../../platform/settings";
import { useSettingsWrite } from "./settingsWrite";
import { SettingsSwitch, SettingsTextInput, SettingsToggleRow } from "./controls";
import { SettingsRow, SettingsSection } from "./layout";
import type { NotificationMuteTarget } from "./muteTargets";
import { withMuted } from "./sectionRules";

type AlertKey = "desktopEnabled" | "homeBadge" | "notifyWhileViewing";

const ALERTS: readonly { key: AlertKey; label: string; description: string; testId: string }[] = [
  {
    key: "desktopEnabled",
    label: "Desktop notifications",
    description: "OS alerts when someone DMs you, @mentions you, or posts in a channel — Slack/Teams-style, not send receipts.",
    testId: "settings-notifications-desktop",
  },
  {
    key: "homeBadge",
    label: "Home badge",
    description: "Unread count on the inbox home view (macOS dock when supported).",
    testId: "settings-notifications-home-badge",
  },
  {
    key: "notifyWhileViewing",
    label: "Notify while viewing",
    description: "Receive alerts even when the channel or Ostra session is focused.",
    testId: "settings-notifications-while-viewing",
  },
];

export function NotificationsSection({ targets }: { targets: readonly NotificationMuteTarget[] }) {
  const { notifications } = useSettings();
  const update = useSettingsWrite();
  const change = (edit: (current: NotificationSettings) => Partial<NotificationSettings>) =>
    update((current) => ({ notifications: { ...current.notifications, ...edit(current.notifications) } }));
  const setQuiet = (keys: Partial<QuietHours>) => change((current) => ({ quietHours: { ...current.quietHours, ...keys } }));
  const channels = targets.filter((target) => target.kind === "channel");
  const bots = targets.filter((target) => target.kind === "bot");
  const { quietHours } = notifications;

  return (
    <>
      <SettingsSection title="Alerts">
        {ALERTS.map(({ key, label, description, testId }) => (
          <SettingsToggleRow
            key={key}
            label={label}
            description={description}
            checked={notifications[key]}
            onChange={(on) => change(() => ({ [key]: on }))}
            testId={testId}
          />
        ))}
      </SettingsSection>
      <SettingsSection title="Quiet hours" description="Suppress desktop alerts during local-time windows (your device timezone).">
        <SettingsToggleRow label="Enable quiet hours" checked={quietHours.enabled} onChange={(enabled) => setQuiet({ enabled })} testId="settings-quiet-hours-enabled" />
        <SettingsRow label="Start" description="Local time when quiet hours begin.">
          <SettingsTextInput type="time" className="w-32" value={quietHours.start} onChange={(start) => setQuiet({ start })} testId="settings-quiet-hours-start" />
        </SettingsRow>
        <SettingsRow label="End" description="Local time when quiet hours end.">
          <SettingsTextInput type="time" className="w-32" value={quietHours.end} onChange={(end) => setQuiet({ end })} testId="settings-quiet-hours-end" />
        </SettingsRow>
      </SettingsSection>
      <SettingsSection title="Channel mutes" description="Silence desktop alerts for specific channels on this device.">
        {channels.length === 0 ? (
          <SettingsRow label="No channels yet" description="Connect to community chat to mute individual channels." />
        ) : (
          channels.map((target) => (
            <MuteRow
              key={target.id}
              target={target}
              description="Muted channels never trigger desktop alerts."
              muted={notifications.mutedChannelIds.includes(target.id)}
              onChange={(muted) => change((current) => ({ mutedChannelIds: withMuted(current.mutedChannelIds, target.id, muted) }))}
            />
          ))
        )}
      </SettingsSection>
      <SettingsSection title="Bot mutes" description="Silence Ostra harness and relay bot alerts.">
        {bots.map((target) => (
          <MuteRow
            key={target.id}
            target={target}
            description="Muted bots never trigger needs-you or reply alerts."
            muted={notifications.mutedBotIds.includes(target.id)}
            onChange={(muted) => change((current) => ({ mutedBotIds: withMuted(current.mutedBotIds, target.id, muted) }))}
          />
        ))}
      </SettingsSection>
      <SettingsSection title="Sounds" description="Play a short tone with each alert type.">
        {NOTIFICATION_SOUND_KINDS.map(({ id, label }) => (
          <SettingsToggleRow
            key={id}
            label={label}
            checked={notifications.sounds[id]}
            onChange={(on) => change((current) => ({ sounds: { ...current.sounds, [id]: on } }))}
            testId={`settings-sound-${id}`}
          />
        ))}
      </SettingsSection>
    </>
  );
}

function MuteRow({
  target,
  description,
  muted,
  onChange,
}: {
  target: NotificationMuteTarget;
  description: string;
  muted: boolean;
  onChange: (muted: boolean) => void;
}) {
  return (
    <SettingsRow label={target.label} description={description}>
      <SettingsSwitch checked={muted} onChange={onChange} label={`Mute ${target.label}`} testId={`settings-mute-${target.kind}-${target.id}`} />
    </SettingsRow>
  );
}
