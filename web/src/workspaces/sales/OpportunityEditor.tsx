// The opportunity editor: name, description, stage, amount, expected close, company and primary
// contact; an opportunity being edited can be deleted from here.
import { useState, type FormEvent } from "react";
import { Button } from "../../platform/ui/Button";
import { ChoiceSelect, ErrorLine, Field, INPUT_CLASS } from "./fields";
import { amountOf, contactName, opportunityComplete, type OpportunityFields, type SalesCompany, type SalesContact, type SalesStage } from "./model";

export interface OpportunityEditorProps {
  mode: "new" | "edit";
  initial: OpportunityFields;
  stages: readonly SalesStage[];
  companies: readonly SalesCompany[];
  contacts: readonly SalesContact[];
  pending: boolean;
  error: string | null;
  onSubmit(fields: OpportunityFields): void;
  /** Only when editing. */
  onDelete?(): void;
  deleting?: boolean;
}

export function OpportunityEditor({ mode, initial, stages, companies, contacts, pending, error, onSubmit, onDelete, deleting = false }: OpportunityEditorProps) {
  const [fields, setFields] = useState(initial);
  const set = (change: Partial<OpportunityFields>) => setFields((now) => ({ ...now, ...change }));
  const ready = opportunityComplete(fields) && !pending;
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (ready) onSubmit(fields);
  };
  return (
    <form data-testid="sales-opportunity-editor" className="space-y-3" onSubmit={submit} noValidate>
      <Field label="Name">
        <input className={INPUT_CLASS} value={fields.name} onChange={(e) => set({ name: e.target.value })} />
      </Field>
      <Field label="Description">
        <textarea className={INPUT_CLASS} rows={3} value={fields.description} onChange={(e) => set({ description: e.target.value })} />
      </Field>
      <Field label="Stage">
        <ChoiceSelect value={fields.salesStageId} onChange={(salesStageId) => set({ salesStageId })} choices={stages} none="Select stage" />
      </Field>
      <div className="grid grid-cols-2 gap-3">
        <Field label="Amount" hint={amountOf(fields.amount) === null ? "Enter an amount of at least 0." : undefined}>
          <input type="number" min={0} step="any" inputMode="decimal" className={INPUT_CLASS} value={fields.amount} onChange={(e) => set({ amount: e.target.value })} />
        </Field>
        <Field label="Expected close">
          <input type="date" className={INPUT_CLASS} value={fields.estimatedClose} onChange={(e) => set({ estimatedClose: e.target.value })} />
        </Field>
      </div>
      <Field label="Company">
        <ChoiceSelect value={fields.companyId} onChange={(companyId) => set({ companyId })} choices={companies.map((c) => ({ id: c.id, label: c.label }))} />
      </Field>
      <Field label="Primary contact">
        <ChoiceSelect
          value={fields.primaryContactId}
          onChange={(primaryContactId) => set({ primaryContactId })}
          choices={contacts.map((c) => ({ id: c.id, label: contactName(c) }))}
        />
      </Field>
      <ErrorLine message={error} testId="sales-editor-error" />
      <div className="flex items-center justify-between gap-2">
        <Button type="submit" disabled={!ready}>
          {mode === "new" ? "Create opportunity" : "Save opportunity"}
        </Button>
        {mode === "edit" && onDelete && (
          <Button variant="outline" className="text-destructive" disabled={deleting} onClick={onDelete}>
            Delete
          </Button>
        )}
      </div>
    </form>
  );
}
