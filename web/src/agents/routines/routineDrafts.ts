// What the routine forms hold while a member edits, how a stored routine fills them, and what a
// save sends. The settings form keeps one cron text that a preset overwrites; the computer
// panel's form keeps the member's custom text apart, so picking a preset and back loses nothing.
import type { CreateRoutineInput, Routine } from "../../directory/client";
import {
  CUSTOM_CRON_PRESET,
  DEFAULT_CRON,
  DEFAULT_PRESET_ID,
  DEFAULT_ZONE,
  isFiveFieldCron,
  isTriggerKindAvailable,
  presetIdForCron,
  resolveCron,
  type SchedulePresetId,
  type TriggerKind,
} from "./schedule";

export const INVALID_CRON_CODE = "invalid_cron";
export const INVALID_CRON_MESSAGE = "Enter a valid five-field cron expression.";

/** A cron refused before it is sent; `directoryErrorMessage` reads it as the directory's own refusal. */
export class InvalidCronError extends Error {
  readonly code = INVALID_CRON_CODE;
  constructor() {
    super(INVALID_CRON_MESSAGE);
    this.name = "InvalidCronError";
  }
}

/** The cron of the preset and text, or an `InvalidCronError` when it is not five fields. */
export function checkedCron(presetId: string, customText: string): string {
  const cron = resolveCron(presetId, customText);
  if (!isFiveFieldCron(cron)) throw new InvalidCronError();
  return cron;
}

export type RoutineBadge = "Last run OK" | "Last run failed" | "Running" | "Scheduled" | "Paused";

export function routineBadge(routine: Pick<Routine, "enabled" | "lastStatus">): RoutineBadge {
  if (!routine.enabled) return "Paused";
  switch (routine.lastStatus) {
    case "success":
      return "Last run OK";
    case "error":
      return "Last run failed";
    case "running":
      return "Running";
    default:
      return "Scheduled";
  }
}

const zoneOr = (zone: string | undefined) => (zone?.trim() ? zone.trim() : DEFAULT_ZONE);

// ---- the settings form ---------------------------------------------------------------------------

export interface SettingsRoutineDraft {
  /** The routine being edited; none for a new one. */
  editingId: string | null;
  name: string;
  prompt: string;
  presetId: SchedulePresetId;
  /** The custom text, or the cron the last chosen preset wrote. */
  cron: string;
  zone: string;
}

export function blankSettingsDraft(): SettingsRoutineDraft {
  return { editingId: null, name: "", prompt: "", presetId: DEFAULT_PRESET_ID, cron: DEFAULT_CRON, zone: DEFAULT_ZONE };
}

export function settingsDraftFor(routine: Routine): SettingsRoutineDraft {
  const presetId = presetIdForCron(routine.cronExpr);
  return {
    editingId: routine.id,
    name: routine.name,
    prompt: routine.prompt,
    presetId,
    cron: presetId === CUSTOM_CRON_PRESET ? routine.cronExpr : DEFAULT_CRON,
    zone: zoneOr(routine.timezone),
  };
}

/** Choosing a preset other than custom writes its cron into the text. */
export function withPreset(draft: SettingsRoutineDraft, presetId: SchedulePresetId): SettingsRoutineDraft {
  return { ...draft, presetId, cron: presetId === CUSTOM_CRON_PRESET ? draft.cron : resolveCron(presetId, draft.cron) };
}

export function settingsDraftSavable(draft: SettingsRoutineDraft): boolean {
  return draft.name.trim() !== "" && draft.prompt.trim() !== "";
}

/** The fields the settings panel saves; throws `InvalidCronError` for a cron that is not five fields. */
export function settingsRoutineFields(draft: SettingsRoutineDraft): Pick<CreateRoutineInput, "name" | "cronExpr" | "prompt" | "timezone"> {
  return { name: draft.name.trim(), cronExpr: checkedCron(draft.presetId, draft.cron), prompt: draft.prompt.trim(), timezone: draft.zone };
}

// ---- the computer panel's form -------------------------------------------------------------------

export interface PanelRoutineDraft {
  name: string;
  instruction: string;
  kind: TriggerKind;
  presetId: SchedulePresetId;
  customCron: string;
  zone: string;
  enabled: boolean;
}

export function panelDraftFor(routine: Routine | null | undefined): PanelRoutineDraft {
  if (!routine) {
    return { name: "", instruction: "", kind: "schedule", presetId: DEFAULT_PRESET_ID, customCron: "", zone: DEFAULT_ZONE, enabled: true };
  }
  return {
    name: routine.name,
    instruction: routine.prompt,
    kind: "schedule",
    presetId: presetIdForCron(routine.cronExpr),
    customCron: routine.cronExpr.trim(),
    zone: zoneOr(routine.timezone),
    enabled: routine.enabled,
  };
}

export function panelDraftSavable(draft: PanelRoutineDraft): boolean {
  return (
    draft.name.trim() !== "" &&
    draft.instruction.trim() !== "" &&
    isTriggerKindAvailable(draft.kind) &&
    isFiveFieldCron(resolveCron(draft.presetId, draft.customCron))
  );
}

export function panelRoutineFields(draft: PanelRoutineDraft, botSlug: string): CreateRoutineInput & { enabled: boolean; botSlug: string } {
  return {
    botSlug,
    name: draft.name.trim(),
    prompt: draft.instruction.trim(),
    cronExpr: checkedCron(draft.presetId, draft.customCron),
    timezone: draft.zone,
    enabled: draft.enabled,
  };
}
