// The dialog that saves a new team template: a name and two to eight agent slots, one of them the
// default owner. It is checked here first; the directory's refusal shows in the same line.
import { useState } from "react";
import { errorText } from "../../directory/panels/panelText";
import { Button } from "../../platform/ui/Button";
import { PageDialog } from "./PageDialog";
import { DEFAULT_SLOT_ROLE, TEMPLATE_MAX_SLOTS, TEMPLATE_MIN_SLOTS, newTemplateDraft, validateTemplate, type TemplateSlot } from "./teamTemplates";

export interface NewTeamTemplateDialogProps {
  saving: boolean;
  saveError: string | null;
  onSave: (name: string, slots: TemplateSlot[]) => Promise<unknown>;
  onClose: () => void;
}

/** A slot being edited, with a key of its own so that removing one keeps the others' fields. */
type DraftSlot = TemplateSlot & { key: number };

const FIELD = "mt-1 h-9 w-full rounded-md border border-border bg-background px-3 text-sm font-normal";

export function NewTeamTemplateDialog({ saving, saveError, onSave, onClose }: NewTeamTemplateDialogProps) {
  const [name, setName] = useState(() => newTemplateDraft().name);
  const [slots, setSlots] = useState<DraftSlot[]>(() => newTemplateDraft().slots.map((slot, key) => ({ ...slot, key })));
  const [nextKey, setNextKey] = useState(slots.length);
  const [localError, setLocalError] = useState<string | null>(null);
  // The directory's refusal is shown once this dialog has tried to save.
  const [tried, setTried] = useState(false);

  const edit = (key: number, change: Partial<TemplateSlot>) => setSlots((list) => list.map((slot) => (slot.key === key ? { ...slot, ...change } : slot)));
  const makeOwner = (key: number) => setSlots((list) => list.map((slot) => ({ ...slot, defaultOwner: slot.key === key })));
  const addSlot = () => {
    setSlots((list) => [...list, { key: nextKey, name: `Agent ${list.length + 1}`, role: DEFAULT_SLOT_ROLE, defaultOwner: false }]);
    setNextKey((key) => key + 1);
  };
  const removeSlot = (key: number) => setSlots((list) => list.filter((slot) => slot.key !== key));

  const save = async () => {
    let clean;
    try {
      clean = validateTemplate(name, slots.map(({ name: slotName, role, defaultOwner }) => ({ name: slotName, role, defaultOwner })));
    } catch (error) {
      setLocalError(errorText(error, "Could not save template"));
      return;
    }
    setLocalError(null);
    setTried(true);
    try {
      await onSave(clean.name, clean.slots);
    } catch {
      return; // The refusal shows in the error line; the dialog stays.
    }
    onClose();
  };

  const shownError = localError ?? (tried ? saveError : null);
  return (
    <PageDialog title="New team template" testId="new-team-template-dialog" onClose={onClose} className="max-w-xl">
      <p className="text-sm text-muted-foreground">Save a Host-scoped pair of Agents. Apply later to spawn a group with ownership chrome.</p>
      <label className="block text-sm font-medium">
        Template name
        <input data-testid="team-template-name" className={FIELD} placeholder="Research pair" value={name} onChange={(event) => setName(event.target.value)} />
      </label>
      <ol className="space-y-3">
        {slots.map((slot, i) => (
          <li key={slot.key} data-testid={`team-template-slot-${i}`} className="space-y-2 rounded-lg border border-border p-3">
            <div className="flex items-center justify-between gap-2">
              <span className="text-sm font-semibold">{`Agent ${i + 1}`}</span>
              {slots.length > TEMPLATE_MIN_SLOTS && (
                <Button data-testid={`team-template-remove-slot-${i}`} size="sm" variant="ghost" onClick={() => removeSlot(slot.key)}>
                  Remove
                </Button>
              )}
            </div>
            <input
              data-testid={`team-template-slot-name-${i}`}
              aria-label={`Agent ${i + 1}`}
              className={FIELD}
              value={slot.name}
              onChange={(event) => edit(slot.key, { name: event.target.value })}
            />
            <label className="block text-sm font-medium">
              Role
              <input data-testid={`team-template-slot-role-${i}`} className={FIELD} value={slot.role} onChange={(event) => edit(slot.key, { role: event.target.value })} />
            </label>
            <label className="flex items-center gap-2 text-sm">
              <input
                type="radio"
                data-testid={`team-template-slot-owner-${i}`}
                name="team-template-default-owner"
                checked={slot.defaultOwner}
                onChange={() => makeOwner(slot.key)}
              />
              Default owner
            </label>
          </li>
        ))}
      </ol>
      {slots.length < TEMPLATE_MAX_SLOTS && (
        <Button data-testid="team-template-add-slot" variant="outline" size="sm" onClick={addSlot}>
          Add Agent slot
        </Button>
      )}
      {shownError && (
        <p data-testid="team-template-save-error" role="alert" className="text-sm text-destructive">
          {shownError}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <Button variant="outline" onClick={onClose}>
          Cancel
        </Button>
        <Button data-testid="team-template-save" disabled={saving} onClick={() => void save()}>
          Save template
        </Button>
      </div>
    </PageDialog>
  );
}
