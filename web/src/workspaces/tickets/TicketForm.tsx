// The form a ticket is filed with. Its fields belong to the panel, which clears them.
import type { FormEvent } from "react";
import { Button } from "../../platform/ui/Button";
import { TICKET_AREAS, TICKET_SEVERITIES } from "./model";

export interface TicketDraft {
  title: string;
  repro: string;
  severity: string;
  area: string;
  screenshotDataUrl: string | null;
}

export interface TicketFormProps {
  draft: TicketDraft;
  onChange(change: Partial<TicketDraft>): void;
  onScreenshot(file: File | null): void;
  onSubmit(): void;
  onCancel(): void;
  pending: boolean;
  error: string | null;
}

const FIELD = "w-full rounded-md border border-border bg-background px-2 py-1 text-sm";

export function draftComplete(draft: Pick<TicketDraft, "title" | "repro">): boolean {
  return draft.title.trim() !== "" && draft.repro.trim() !== "";
}

export function TicketForm({ draft, onChange, onScreenshot, onSubmit, onCancel, pending, error }: TicketFormProps) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <form data-testid="tickets-submit-form" onSubmit={submit} className="space-y-3 rounded-lg border border-border p-3">
      <h4 className="text-sm font-semibold">Submit a ticket</h4>
      <label className="block space-y-1 text-sm">
        <span>Title</span>
        <input
          data-testid="tickets-input-title"
          className={FIELD}
          required
          placeholder="Short summary of the issue"
          value={draft.title}
          onChange={(e) => onChange({ title: e.target.value })}
        />
      </label>
      <div className="grid grid-cols-2 gap-3">
        <label className="block space-y-1 text-sm">
          <span>Severity</span>
          <select data-testid="tickets-input-severity" className={FIELD} value={draft.severity} onChange={(e) => onChange({ severity: e.target.value })}>
            {TICKET_SEVERITIES.map((s) => (
              <option key={s.id} value={s.id}>
                {s.label}
              </option>
            ))}
          </select>
        </label>
        <label className="block space-y-1 text-sm">
          <span>Area</span>
          <select data-testid="tickets-input-area" className={FIELD} value={draft.area} onChange={(e) => onChange({ area: e.target.value })}>
            {TICKET_AREAS.map((a) => (
              <option key={a.id} value={a.id}>
                {`${a.label} — ${a.hint}`}
              </option>
            ))}
          </select>
        </label>
      </div>
      <label className="block space-y-1 text-sm">
        <span>Reproduction steps</span>
        <textarea
          data-testid="tickets-input-repro"
          className={FIELD}
          required
          rows={4}
          placeholder="What happened? What did you expect? Steps to reproduce…"
          value={draft.repro}
          onChange={(e) => onChange({ repro: e.target.value })}
        />
      </label>
      <label className="block space-y-1 text-sm">
        <span>Screenshot (optional)</span>
        <input data-testid="tickets-input-screenshot" type="file" accept="image/*" onChange={(e) => onScreenshot(e.target.files?.[0] ?? null)} />
      </label>
      {draft.screenshotDataUrl ? <img src={draft.screenshotDataUrl} alt="Screenshot to send" className="max-h-24 rounded-sm" /> : null}
      {error !== null ? (
        <p role="alert" className="text-sm text-destructive">
          {error}
        </p>
      ) : null}
      <div className="flex gap-2">
        <Button data-testid="tickets-submit-button" type="submit" disabled={pending || !draftComplete(draft)}>
          {pending ? "Submitting…" : "Submit ticket"}
        </Button>
        <Button variant="ghost" onClick={onCancel}>
          Cancel
        </Button>
      </div>
    </form>
  );
}
