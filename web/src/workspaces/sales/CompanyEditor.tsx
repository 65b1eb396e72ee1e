// The company editor: its name, industry and website (sent as the company's domain).
import { useState, type FormEvent } from "react";
import { Button } from "../../platform/ui/Button";
import { ErrorLine, Field, INPUT_CLASS } from "./fields";
import type { CompanyFields } from "./model";

export interface CompanyEditorProps {
  mode: "new" | "edit";
  initial: CompanyFields;
  pending: boolean;
  error: string | null;
  onSubmit(fields: CompanyFields): void;
}

export function CompanyEditor({ mode, initial, pending, error, onSubmit }: CompanyEditorProps) {
  const [fields, setFields] = useState(initial);
  const set = (change: Partial<CompanyFields>) => setFields((now) => ({ ...now, ...change }));
  const ready = fields.name.trim() !== "" && !pending;
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (ready) onSubmit(fields);
  };
  return (
    <form data-testid="sales-company-editor" className="space-y-3" onSubmit={submit}>
      <Field label="Name">
        <input className={INPUT_CLASS} value={fields.name} onChange={(e) => set({ name: e.target.value })} />
      </Field>
      <Field label="Industry">
        <input className={INPUT_CLASS} value={fields.industry} onChange={(e) => set({ industry: e.target.value })} />
      </Field>
      <Field label="Website">
        <input className={INPUT_CLASS} placeholder="https://…" value={fields.website} onChange={(e) => set({ website: e.target.value })} />
      </Field>
      <ErrorLine message={error} testId="sales-editor-error" />
      <Button type="submit" disabled={!ready}>
        {mode === "new" ? "Create company" : "Save company"}
      </Button>
    </form>
  );
}
