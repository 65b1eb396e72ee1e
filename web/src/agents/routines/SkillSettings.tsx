// Settings → Skills & routines, the skills half: the built-in agent's skills with their switches,
// and the form in which admins add or edit one.
import { useId } from "react";
import type { Skill } from "../../directory/client";
import { SettingsRow, SettingsSection, SettingsSwitch, SettingsTextInput } from "../../directory/settings";
import { Button } from "../../platform/ui/Button";
import { CONNECTOR_GRANTS } from "./schedule";
import { FIELD_AREA } from "./fieldStyles";

export function skillToolsText(skill: Pick<Skill, "connectorTypes">): string {
  const types = skill.connectorTypes ?? [];
  return types.length === 0 ? "Instructions only" : `Tools: ${types.join(", ")}`;
}

export interface SkillsSectionProps {
  skills: readonly Skill[];
  loadError: string | null;
  isAdmin: boolean;
  /** A switch's change is under way: every switch waits. */
  toggling: boolean;
  /** The skill whose removal is under way (its Delete reads "Deleting…"): every Delete waits. */
  deleting: string | null;
  onToggle(skill: Skill, enabled: boolean): void;
  onEdit(skill: Skill): void;
  onDelete(skill: Skill): void;
}

export function SkillsSection({ skills, loadError, isAdmin, toggling, deleting, onToggle, onEdit, onDelete }: SkillsSectionProps) {
  return (
    <SettingsSection title="Ostra skills" testId="settings-agent-skills">
      {loadError ? <SettingsRow label="Could not load skills" description={loadError} testId="settings-skills-list-error" /> : null}
      {!loadError && skills.length === 0 ? (
        <SettingsRow label="No skills yet" description="Add markdown instructions Ostra should follow for this community." testId="settings-skills-empty" />
      ) : null}
      {skills.map((skill) => (
        <SettingsRow key={skill.id} label={skill.name} description={skillToolsText(skill)} testId={`settings-skill-${skill.id}`}>
          {isAdmin ? (
            <>
              <SettingsSwitch
                checked={skill.enabled}
                disabled={toggling}
                label={`Enable ${skill.name}`}
                testId={`settings-skill-toggle-${skill.id}`}
                onChange={(enabled) => onToggle(skill, enabled)}
              />
              <Button size="sm" variant="outline" data-testid={`settings-skill-edit-${skill.id}`} onClick={() => onEdit(skill)}>
                Edit
              </Button>
              <Button size="sm" variant="outline" data-testid={`settings-skill-delete-${skill.id}`} disabled={deleting !== null} onClick={() => onDelete(skill)}>
                {deleting === skill.id ? "Deleting…" : "Delete"}
              </Button>
            </>
          ) : (
            <span className="text-sm text-muted-foreground">{skill.enabled ? "Enabled" : "Disabled"}</span>
          )}
        </SettingsRow>
      ))}
    </SettingsSection>
  );
}

export interface SkillDraft {
  editingId: string | null;
  name: string;
  content: string;
  connectorTypes: string[];
}

export const blankSkillDraft = (): SkillDraft => ({ editingId: null, name: "", content: "", connectorTypes: [] });

export const skillDraftFor = (skill: Skill): SkillDraft => ({
  editingId: skill.id,
  name: skill.name,
  content: skill.content,
  connectorTypes: [...(skill.connectorTypes ?? [])],
});

export interface SkillFormProps {
  draft: SkillDraft;
  saving: boolean;
  onChange(draft: SkillDraft): void;
  onSave(): void;
  onCancel(): void;
}

export function SkillForm({ draft, saving, onChange, onSave, onCancel }: SkillFormProps) {
  const editing = draft.editingId !== null;
  const blank = draft.name.trim() === "" || draft.content.trim() === "";
  const bodyId = useId();
  const toggleGrant = (type: string, on: boolean) =>
    onChange({ ...draft, connectorTypes: on ? [...draft.connectorTypes.filter((t) => t !== type), type] : draft.connectorTypes.filter((t) => t !== type) });
  return (
    <SettingsSection title={editing ? "Edit skill" : "Add skill"} testId="settings-agent-skill-form">
      <SettingsRow label="Name" description="Short label shown in Settings.">
        <SettingsTextInput
          aria-label="Skill name"
          placeholder="GitHub triage"
          value={draft.name}
          onChange={(name) => onChange({ ...draft, name })}
          testId="settings-skill-name"
        />
      </SettingsRow>
      <SettingsRow label={<label htmlFor={bodyId}>Skill body</label>} description="Markdown instructions (SKILL.md equivalent). Loaded from the Host each turn.">
        <textarea
          id={bodyId}
          rows={6}
          placeholder={"When reviewing pull requests:\n- Summarize the diff\n- Flag breaking changes"}
          value={draft.content}
          onChange={(event) => onChange({ ...draft, content: event.target.value })}
          data-testid="settings-skill-content"
          className={FIELD_AREA}
        />
      </SettingsRow>
      <SettingsRow label="Connector grants" description="Optional. When set, only these Host plugins are exposed to Ostra for this skill.">
        {CONNECTOR_GRANTS.map((grant) => (
          <label key={grant.type} className="inline-flex items-center gap-1.5 text-sm">
            <input
              type="checkbox"
              checked={draft.connectorTypes.includes(grant.type)}
              onChange={(event) => toggleGrant(grant.type, event.target.checked)}
              data-testid={`settings-skill-connector-${grant.type}`}
            />
            {grant.label}
          </label>
        ))}
      </SettingsRow>
      <SettingsRow label="Save">
        {editing ? (
          <Button size="sm" variant="outline" data-testid="settings-skill-cancel" onClick={onCancel}>
            Cancel
          </Button>
        ) : null}
        <Button size="sm" data-testid="settings-skill-save" disabled={saving || blank} onClick={onSave}>
          {editing ? "Update skill" : "Add skill"}
        </Button>
      </SettingsRow>
    </SettingsSection>
  );
}
