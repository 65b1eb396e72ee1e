// The words of a routine's schedule: the cron presets, the time zones the Host's routine runner
// is offered, the kinds of trigger (only a schedule is wired today), the connectors a skill may be
// limited to, and the labels and checks built from them.

export type SchedulePresetId = "daily-weekdays" | "daily" | "weekly" | "hourly" | "every-15m" | "custom-cron";

export interface SchedulePreset {
  id: SchedulePresetId;
  label: string;
  description: string;
  /** Empty for the custom preset, whose cron is the member's text. */
  cron: string;
}

export const CUSTOM_CRON_PRESET: SchedulePresetId = "custom-cron";

/** In the order they are offered; the first is a new routine's. */
export const SCHEDULE_PRESETS: readonly SchedulePreset[] = [
  { id: "daily-weekdays", label: "Daily (weekdays 9:00)", description: "Mon–Fri at 9:00 in routine timezone", cron: "0 9 * * 1-5" },
  { id: "daily", label: "Daily (every day 9:00)", description: "Every day at 9:00", cron: "0 9 * * *" },
  { id: "weekly", label: "Weekly (Monday 9:00)", description: "Every Monday at 9:00", cron: "0 9 * * 1" },
  { id: "hourly", label: "Hourly", description: "At the start of every hour", cron: "0 * * * *" },
  { id: "every-15m", label: "@every 15 minutes", description: "Every 15 minutes (cron */15)", cron: "*/15 * * * *" },
  { id: "custom-cron", label: "Custom cron", description: "Enter a five-field cron expression", cron: "" },
];

export const DEFAULT_PRESET_ID: SchedulePresetId = "daily-weekdays";
export const DEFAULT_CRON = "0 9 * * 1-5";

export interface RoutineZone {
  /** IANA name, as the routine stores it. */
  id: string;
  label: string;
}

export const ROUTINE_ZONES: readonly RoutineZone[] = [
  { id: "America/Detroit", label: "Eastern (Detroit)" },
  { id: "America/New_York", label: "Eastern (New York)" },
  { id: "America/Chicago", label: "Central (Chicago)" },
  { id: "America/Denver", label: "Mountain (Denver)" },
  { id: "America/Los_Angeles", label: "Pacific (Los Angeles)" },
  { id: "UTC", label: "UTC" },
];

export const DEFAULT_ZONE = "America/Detroit";

export type TriggerKind = "schedule" | "sentry" | "github" | "webhook" | "message";

export interface TriggerKindInfo {
  kind: TriggerKind;
  label: string;
  description: string;
  available: boolean;
  /** Where the Host runs (or will run) this kind of trigger. */
  hostPath: string;
  note?: string;
}

export const TRIGGER_KINDS: readonly TriggerKindInfo[] = [
  {
    kind: "schedule",
    label: "On a schedule",
    description: "Five-field cron polled by Host routine-runner → presenter-api (no laptop).",
    available: true,
    hostPath: "services/routine-runner → presenter-api POST /api/bots/:id/messages",
  },
  {
    kind: "sentry",
    label: "Sentry",
    description: "Run when a Sentry issue or alert fires.",
    available: false,
    hostPath: "services/routine-runner/ (Sentry webhook ingest — TODO)",
    note: "Coming soon — Sentry webhook ingest is not wired (TASK-227 stub).",
  },
  {
    kind: "github",
    label: "GitHub",
    description: "Run on push, PR, issue, or workflow events.",
    available: false,
    hostPath: "Host GitHub App webhook → routine-runner (TODO)",
    note: "Coming soon — GitHub App webhook is not wired (TASK-227 stub).",
  },
  {
    kind: "webhook",
    label: "Webhook",
    description: "Run when an HTTPS POST hits a routine-specific URL.",
    available: false,
    hostPath: "services/routine-runner/ (inbound webhook endpoint — TODO)",
    note: "Coming soon — per-routine webhook URL is not wired (TASK-227 stub).",
  },
  {
    kind: "message",
    label: "Message",
    description: "Run when a chat message matches (platform Slack-like).",
    available: false,
    hostPath: "Host chat → routine-runner message trigger (TODO)",
    note: "Coming soon — channel/message filter is not wired (TASK-227 stub).",
  },
];

export interface ConnectorGrant {
  type: string;
  label: string;
}

/** The Host plugins a skill may be limited to. */
export const CONNECTOR_GRANTS: readonly ConnectorGrant[] = [
  { type: "github", label: "GitHub" },
  { type: "gmail", label: "Gmail" },
  { type: "calendar", label: "Calendar" },
];

export function triggerKindInfo(kind: string): TriggerKindInfo | undefined {
  return TRIGGER_KINDS.find((info) => info.kind === kind);
}

export function isTriggerKindAvailable(kind: string): boolean {
  return triggerKindInfo(kind)?.available === true;
}

const presetOf = (id: string) => SCHEDULE_PRESETS.find((preset) => preset.id === id);

/** The first preset whose cron is the trimmed text; "custom-cron" when none is. */
export function presetIdForCron(cron: string): SchedulePresetId {
  const text = cron.trim();
  return SCHEDULE_PRESETS.find((preset) => preset.id !== CUSTOM_CRON_PRESET && preset.cron === text)?.id ?? CUSTOM_CRON_PRESET;
}

/** The cron a routine is saved with: the preset's, or the member's text for custom (and for an id no preset has). */
export function resolveCron(presetId: string, customText: string): string {
  const preset = presetOf(presetId);
  return preset && preset.id !== CUSTOM_CRON_PRESET ? preset.cron : customText.trim();
}

/** Five parts between runs of white space, none empty. The fields themselves are the Host's to judge. */
export function isFiveFieldCron(text: string): boolean {
  const trimmed = text.trim();
  return trimmed !== "" && trimmed.split(/\s+/).length === 5;
}

export function zoneLabel(zoneId: string): string {
  return ROUTINE_ZONES.find((zone) => zone.id === zoneId)?.label ?? zoneId;
}

export function scheduleLabel(presetId: string, customText: string, zoneId: string): string {
  const zone = zoneLabel(zoneId);
  if (presetId === CUSTOM_CRON_PRESET) {
    const text = customText.trim();
    return text === "" ? `On a schedule · Custom cron · ${zone}` : `On a schedule · Custom cron (${text}) · ${zone}`;
  }
  return `On a schedule · ${presetOf(presetId)?.label ?? presetId} · ${zone}`;
}

export function triggerLabel(kind: string, presetId: string, customText: string, zoneId: string): string {
  if (kind === "schedule") return scheduleLabel(presetId, customText, zoneId);
  return triggerKindInfo(kind)?.label ?? kind;
}

/** The test id of a zone's menu item: every "/" of its IANA name becomes "-". */
export function zoneTestId(zoneId: string): string {
  return `routine-trigger-timezone-${zoneId.replaceAll("/", "-")}`;
}
