// The contact editor: names, ways to reach the contact, its stage and its company. It saves once a
// first or a last name is given.
import { useState, type FormEvent } from "react";
import { Button } from "../../platform/ui/Button";
import { ChoiceSelect, ErrorLine, Field, INPUT_CLASS } from "./fields";
import { LIFECYCLE_STAGES, contactNamed, type ContactFields, type SalesCompany } from "./model";

export interface ContactEditorProps {
  mode: "new" | "edit";
  initial: ContactFields;
  companies: readonly SalesCompany[];
  pending: boolean;
  error: string | null;
  onSubmit(fields: ContactFields): void;
}

export function ContactEditor({ mode, initial, companies, pending, error, onSubmit }: ContactEditorProps) {
  const [fields, setFields] = useState(initial);
  const set = (change: Partial<ContactFields>) => setFields((now) => ({ ...now, ...change }));
  const named = contactNamed(fields);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (named && !pending) onSubmit(fields);
  };
  return (
    <form data-testid="sales-contact-editor" className="space-y-3" onSubmit={submit}>
      <div className="grid grid-cols-2 gap-3">
        <Field label="First name">
          <input className={INPUT_CLASS} value={fields.firstName} onChange={(e) => set({ firstName: e.target.value })} />
        </Field>
        <Field label="Last name" hint={named ? undefined : "Enter a first or last name."}>
          <input className={INPUT_CLASS} value={fields.lastName} onChange={(e) => set({ lastName: e.target.value })} />
        </Field>
      </div>
      <Field label="Email">
        <input type="email" className={INPUT_CLASS} value={fields.email} onChange={(e) => set({ email: e.target.value })} />
      </Field>
      <Field label="Phone">
        <input type="tel" className={INPUT_CLASS} value={fields.phone} onChange={(e) => set({ phone: e.target.value })} />
      </Field>
      <Field label="Title">
        <input className={INPUT_CLASS} value={fields.title} onChange={(e) => set({ title: e.target.value })} />
      </Field>
      <Field label="Stage">
        <select className={INPUT_CLASS} value={fields.lifecycleStage} onChange={(e) => set({ lifecycleStage: e.target.value })}>
          {LIFECYCLE_STAGES.map((stage) => (
            <option key={stage} value={stage}>
              {stage}
            </option>
          ))}
        </select>
      </Field>
      <Field label="Company">
        <ChoiceSelect value={fields.companyId} onChange={(companyId) => set({ companyId })} choices={companies.map((c) => ({ id: c.id, label: c.label }))} />
      </Field>
      <ErrorLine message={error} testId="sales-editor-error" />
      <Button type="submit" disabled={!named || pending}>
        {mode === "new" ? "Create contact" : "Save contact"}
      </Button>
    </form>
  );
}
