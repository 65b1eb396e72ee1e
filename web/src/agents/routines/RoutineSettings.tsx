// Settings → Skills & routines, the routines half: the built-in agent's Host routines with their
// badges, switches, "Run now" and two-step delete, and the form in which admins schedule one.
import { useId } from "react";
import { routineScheduleSummary, type Routine } from "../../directory/client";
import { SettingsRow, SettingsSection, SettingsSelect, SettingsSwitch, SettingsTextInput } from "../../directory/settings";
import { Button } from "../../platform/ui/Button";
import { cn } from "../../platform/ui/cn";
import { FIELD_AREA } from "./fieldStyles";
import { routineBadge, settingsDraftSavable, withPreset, type RoutineBadge, type SettingsRoutineDraft } from "./routineDrafts";
import { CUSTOM_CRON_PRESET, ROUTINE_ZONES, SCHEDULE_PRESETS, resolveCron } from "./schedule";

const BADGE_TONE: Record<RoutineBadge, string> = {
  "Last run OK": "bg-emerald-500/15 text-emerald-700 dark:text-emerald-300",
  "Last run failed": "bg-destructive/15 text-destructive",
  Running: "bg-amber-500/15 text-amber-700 dark:text-amber-300",
  Scheduled: "bg-muted text-muted-foreground",
  Paused: "bg-muted text-muted-foreground",
};

export function RoutineBadgeChip({ routine, testId }: { routine: Routine; testId?: string }) {
  const badge = routineBadge(routine);
  return (
    <span data-testid={testId} className={cn("rounded-full px-2 py-0.5 text-xs font-medium", BADGE_TONE[badge])}>
      {badge}
    </span>
  );
}

export interface RoutinesSectionProps {
  routines: readonly Routine[];
  /** The "list" text of a failed load. */
  loadError: string | null;
  isAdmin: boolean;
  toggling: boolean;
  running: boolean;
  /** The routine whose removal is under way (its Confirm delete reads "Deleting…"): every Confirm delete waits. */
  deleting: string | null;
  /** The routine whose delete waits for its confirmation. */
  confirmingDelete: string | null;
  onToggle(routine: Routine, enabled: boolean): void;
  onRun(routine: Routine): void;
  onEdit(routine: Routine): void;
  onAskDelete(routine: Routine | null): void;
  onDelete(routine: Routine): void;
  onCreate(): void;
}

export function RoutinesSection(props: RoutinesSectionProps) {
  const { routines, loadError, isAdmin, onCreate } = props;
  return (
    <SettingsSection title="Host routines" testId="settings-agent-routines">
      {loadError ? <SettingsRow label="Could not load routines" description={loadError} testId="settings-routines-list-error" /> : null}
      {!loadError && routines.length === 0 ? (
        <SettingsRow
          label="No routines yet"
          description="Schedule a prompt that wakes Ostra on the Host (presenter-api). No laptop required."
          testId="settings-routines-empty"
        >
          {isAdmin ? (
            <Button size="sm" data-testid="settings-routine-empty-create" onClick={onCreate}>
              Create routine
            </Button>
          ) : null}
        </SettingsRow>
      ) : null}
      {routines.map((routine) => (
        <RoutineRow key={routine.id} routine={routine} {...props} />
      ))}
    </SettingsSection>
  );
}

function RoutineRow({ routine, isAdmin, toggling, running, deleting, confirmingDelete, onToggle, onRun, onEdit, onAskDelete, onDelete }: RoutinesSectionProps & { routine: Routine }) {
  const id = routine.id;
  return (
    <SettingsRow label={routine.name} description={routineScheduleSummary(routine)} testId={`settings-routine-${id}`}>
      <RoutineBadgeChip routine={routine} testId={`settings-routine-badge-${id}`} />
      {isAdmin ? (
        <>
          <SettingsSwitch
            checked={routine.enabled}
            disabled={toggling}
            label={`Enable ${routine.name}`}
            testId={`settings-routine-toggle-${id}`}
            onChange={(enabled) => onToggle(routine, enabled)}
          />
          <Button size="sm" variant="outline" data-testid={`settings-routine-run-${id}`} disabled={running} onClick={() => onRun(routine)}>
            Run now
          </Button>
          <Button size="sm" variant="outline" data-testid={`settings-routine-edit-${id}`} onClick={() => onEdit(routine)}>
            Edit
          </Button>
          {confirmingDelete === id ? (
            <>
              <Button size="sm" variant="outline" data-testid={`settings-routine-delete-cancel-${id}`} onClick={() => onAskDelete(null)}>
                Cancel
              </Button>
              <Button size="sm" className="bg-destructive text-white hover:bg-destructive/90" data-testid={`settings-routine-delete-confirm-${id}`} disabled={deleting !== null} onClick={() => onDelete(routine)}>
                {deleting === id ? "Deleting…" : "Confirm delete"}
              </Button>
            </>
          ) : (
            <Button size="sm" variant="outline" data-testid={`settings-routine-delete-${id}`} onClick={() => onAskDelete(routine)}>
              Delete
            </Button>
          )}
        </>
      ) : (
        <span className="text-sm text-muted-foreground">{routine.enabled ? "Enabled" : "Paused"}</span>
      )}
    </SettingsRow>
  );
}

const PRESET_OPTIONS = SCHEDULE_PRESETS.map((preset) => ({ value: preset.id, label: preset.label }));
const ZONE_OPTIONS = ROUTINE_ZONES.map((zone) => ({ value: zone.id, label: zone.label }));

export interface RoutineSettingsFormProps {
  draft: SettingsRoutineDraft;
  saving: boolean;
  onChange(draft: SettingsRoutineDraft): void;
  onSave(): void;
  onCancel(): void;
}

export function RoutineSettingsForm({ draft, saving, onChange, onSave, onCancel }: RoutineSettingsFormProps) {
  const editing = draft.editingId !== null;
  const custom = draft.presetId === CUSTOM_CRON_PRESET;
  const promptId = useId();
  return (
    <SettingsSection title={editing ? "Edit routine" : "New routine"} testId="settings-agent-routine-form">
      <SettingsRow label="Name" description="Label for admins; prefixed in the Host agent turn.">
        <SettingsTextInput
          aria-label="Routine name"
          placeholder="Weekday standup digest"
          value={draft.name}
          onChange={(name) => onChange({ ...draft, name })}
          testId="settings-routine-name"
        />
      </SettingsRow>
      <SettingsRow label="Schedule" description="Preset or custom five-field cron. Nested flyouts live on the Computer panel.">
        <SettingsSelect value={draft.presetId} options={PRESET_OPTIONS} onChange={(id) => onChange(withPreset(draft, id))} testId="settings-routine-schedule-preset" />
      </SettingsRow>
      <SettingsRow label="Cron" description={custom ? "Five-field cron in the selected timezone." : "Resolved from the schedule preset."}>
        {custom ? (
          <SettingsTextInput
            aria-label="Cron expression"
            placeholder="0 9 * * 1-5"
            spellCheck={false}
            value={draft.cron}
            onChange={(cron) => onChange({ ...draft, cron })}
            testId="settings-routine-cron"
          />
        ) : (
          <code data-testid="settings-routine-cron" className="rounded bg-muted px-2 py-1 text-sm">
            {resolveCron(draft.presetId, draft.cron)}
          </code>
        )}
      </SettingsRow>
      <SettingsRow label="Timezone" description="IANA timezone used by Host routine-runner when evaluating cron.">
        <SettingsSelect value={draft.zone} options={zoneOptionsWith(draft.zone)} onChange={(zone) => onChange({ ...draft, zone })} testId="settings-routine-timezone" />
      </SettingsRow>
      <SettingsRow label={<label htmlFor={promptId}>Prompt</label>} description="Message sent to Ostra when the routine fires.">
        <textarea
          id={promptId}
          rows={4}
          placeholder="Review open GitHub issues assigned to the team and post a brief summary."
          value={draft.prompt}
          onChange={(event) => onChange({ ...draft, prompt: event.target.value })}
          data-testid="settings-routine-prompt"
          className={FIELD_AREA}
        />
      </SettingsRow>
      <SettingsRow label="Save">
        {editing ? (
          <Button size="sm" variant="outline" data-testid="settings-routine-cancel" onClick={onCancel}>
            Cancel
          </Button>
        ) : null}
        <Button size="sm" data-testid="settings-routine-save" disabled={saving || !settingsDraftSavable(draft)} onClick={onSave}>
          {editing ? "Save routine" : "Create routine"}
        </Button>
      </SettingsRow>
    </SettingsSection>
  );
}

// A routine stored with a zone the list does not offer keeps it, shown by its id.
function zoneOptionsWith(zone: string) {
  return ZONE_OPTIONS.some((option) => option.value === zone) ? ZONE_OPTIONS : [...ZONE_OPTIONS, { value: zone, label: zone }];
}
