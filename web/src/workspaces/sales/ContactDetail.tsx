// One contact: who it is, the opportunities it is the primary contact of, and its notes.
import { useState, type FormEvent } from "react";
import { Pencil, Trash } from "lucide-react";
import { Button } from "../../platform/ui/Button";
import { ErrorLine, FactList, INPUT_CLASS, StatusLine, failureText } from "./fields";
import { useActivities, useContact, useCreateActivity, usePipeline, type SalesCaller } from "./hooks";
import { activityInput, contactName, formatUsd, type SalesContact } from "./model";

export interface ContactDetailProps {
  caller: SalesCaller;
  contactId: string;
  /** The contact as the list has it, shown until its own record arrives. */
  listed?: SalesContact;
  onEdit(contact: SalesContact): void;
  onDelete(contact: SalesContact): void;
  deleting: boolean;
  deleteError: string | null;
}

function LinkedOpportunities({ caller, contactId }: { caller: SalesCaller; contactId: string }) {
  const pipeline = usePipeline(caller);
  const linked = (pipeline.data?.opportunities ?? []).filter((o) => o.primaryContactId === contactId);
  return (
    <section className="mt-6">
      <h3 className="text-sm font-semibold text-foreground">Opportunities</h3>
      {linked.length === 0 ? (
        <StatusLine>No linked opportunities.</StatusLine>
      ) : (
        <ul className="mt-2 space-y-2" data-testid="sales-contact-opportunities">
          {linked.map((o) => (
            <li key={o.id} className="rounded-md border border-border px-3 py-2 text-sm">
              <div className="font-medium text-foreground">{o.label}</div>
              <div className="text-muted-foreground">{`${o.salesStageLabel ?? ""} · ${formatUsd(o.estimatedAmount)}`}</div>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function Activity({ caller, contactId }: { caller: SalesCaller; contactId: string }) {
  const activities = useActivities(caller, contactId);
  const add = useCreateActivity(caller);
  const [note, setNote] = useState("");
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (note.trim() === "" || add.isPending) return;
    add.mutate(activityInput(note, contactId), { onSuccess: () => setNote("") });
  };
  return (
    <section className="mt-6">
      <h3 className="text-sm font-semibold text-foreground">Activity</h3>
      <form className="mt-2 flex gap-2" onSubmit={submit}>
        <input
          data-testid="sales-note-input"
          aria-label="Note"
          className={INPUT_CLASS}
          placeholder="Add a note…"
          value={note}
          onChange={(e) => setNote(e.target.value)}
        />
        <Button type="submit" size="sm" variant="outline" disabled={add.isPending}>
          Add
        </Button>
      </form>
      {add.isError && <ErrorLine message={failureText(add.error, "Failed to add note")} testId="sales-note-error" />}
      {activities.isError ? (
        <ErrorLine message="Failed to load activity" />
      ) : (
        <ul className="mt-3 space-y-2" data-testid="sales-activity-list">
          {(activities.data ?? []).map((a) => (
            <li key={a.id} className="rounded-md bg-muted/40 px-3 py-2 text-sm">
              <div className="text-xs font-semibold tracking-wide text-muted-foreground">{String(a.type ?? "").toUpperCase()}</div>
              <div className="whitespace-pre-wrap text-foreground">{a.body}</div>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function ContactDetail({ caller, contactId, listed, onEdit, onDelete, deleting, deleteError }: ContactDetailProps) {
  const query = useContact(caller, contactId);
  if (query.isError) return <ErrorLine message={failureText(query.error, "Failed to load contact")} testId="sales-contact-error" />;
  const contact = query.data ?? listed;
  if (!contact) return <StatusLine>Loading contact…</StatusLine>;
  return (
    <div data-testid="sales-contact-detail">
      <div className="flex items-start justify-between gap-3">
        <div className="min-w-0">
          <h2 className="truncate text-lg font-semibold text-foreground">{contactName(contact)}</h2>
          <p className="text-sm text-muted-foreground">{`${contact.companyLabel || "Independent"} · ${contact.lifecycleStage ?? ""}`}</p>
        </div>
        <div className="flex shrink-0 gap-1">
          <Button data-testid="sales-edit-contact" size="icon" variant="ghost" aria-label="Edit contact" onClick={() => onEdit(contact)}>
            <Pencil className="h-4 w-4" aria-hidden="true" />
          </Button>
          <Button data-testid="sales-delete-contact" size="icon" variant="ghost" aria-label="Delete contact" disabled={deleting} onClick={() => onDelete(contact)}>
            <Trash className="h-4 w-4" aria-hidden="true" />
          </Button>
        </div>
      </div>
      <ErrorLine message={deleteError} />
      <FactList
        facts={[
          ["Title", contact.title],
          ["Email", contact.email1],
          ["Phone", contact.contactPhone1],
          ["Company", contact.companyLabel],
        ]}
      />
      <LinkedOpportunities caller={caller} contactId={contact.id} />
      <Activity caller={caller} contactId={contact.id} />
    </div>
  );
}
