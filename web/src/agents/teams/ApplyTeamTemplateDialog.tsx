// The dialog that applies a team template: its slots, who owns the first turn, and the name of the
// private group it makes.
import { useState } from "react";
import type { TeamTemplate } from "../../directory/client";
import { Button } from "../../platform/ui/Button";
import { PageDialog } from "./PageDialog";
import { defaultOwnerSlot, readTemplateSlots } from "./teamTemplates";

export interface ApplyTeamTemplateDialogProps {
  template: TeamTemplate;
  applying: boolean;
  applyError: string | null;
  onApply: (template: TeamTemplate, channelName: string) => Promise<unknown>;
  onClose: () => void;
}

export function ApplyTeamTemplateDialog({ template, applying, applyError, onApply, onClose }: ApplyTeamTemplateDialogProps) {
  const slots = readTemplateSlots(template.slots);
  const owner = defaultOwnerSlot(slots);
  const [groupName, setGroupName] = useState(template.name);
  const [tried, setTried] = useState(false);

  const apply = async () => {
    setTried(true);
    try {
      await onApply(template, groupName.trim() || template.name);
    } catch {
      return; // The failure shows below; the dialog stays.
    }
    onClose();
  };

  return (
    <PageDialog title={`Apply ${template.name}`} testId="apply-team-template-dialog" onClose={onClose}>
      <p className="text-sm text-muted-foreground">Creates or attaches these Agents in a private group.</p>
      <p className="text-sm">
        <span className="font-semibold">{owner?.name || "Lead"}</span> owns the first turn — Hand off stays in the header.
      </p>
      <ul data-testid="apply-team-template-slots" className="space-y-1 rounded-lg border border-border p-3 text-sm">
        {slots.map((slot, i) => (
          <li key={i}>
            <span className="font-medium">{slot.name}</span>
            {slot.role && <span className="text-muted-foreground">{` · ${slot.role}`}</span>}
            {slot === owner && <span className="text-muted-foreground"> · owns this turn</span>}
          </li>
        ))}
      </ul>
      <label className="block text-sm font-medium">
        Group name
        <input
          data-testid="apply-team-channel-name"
          className="mt-1 h-9 w-full rounded-md border border-border bg-background px-3 text-sm font-normal"
          value={groupName}
          onChange={(event) => setGroupName(event.target.value)}
        />
      </label>
      {tried && applyError && (
        <p data-testid="apply-team-template-error" role="alert" className="text-sm text-destructive">
          {applyError}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <Button variant="outline" onClick={onClose}>
          Cancel
        </Button>
        <Button data-testid="apply-team-template" disabled={applying} onClick={() => void apply()}>
          Apply template
        </Button>
      </div>
    </PageDialog>
  );
}
