// Contacts: the searchable list on the left, the chosen contact on the right, the editor in the
// drawer.
import { useState } from "react";
import { Plus } from "lucide-react";
import { Button } from "../../platform/ui/Button";
import { ContactDetail } from "./ContactDetail";
import { ContactEditor } from "./ContactEditor";
import { ErrorLine, INPUT_CLASS, StatusLine, failureText } from "./fields";
import { useCompanies, useContacts, useCreateContact, useDeleteContact, useUpdateContact, type SalesCaller } from "./hooks";
import { EMPTY_CONTACT_FIELDS, contactFieldsOf, contactInput, contactName, type ContactInput, type SalesContact } from "./model";
import { SalesDrawer } from "./SalesDrawer";
import { useRecordEditor } from "./useRecordEditor";

export interface ContactsTabProps {
  caller: SalesCaller;
  selectedId: string | null;
  onSelect(id: string | null): void;
}

function ContactsTable({ contacts, selectedId, onSelect }: { contacts: readonly SalesContact[]; selectedId: string | null; onSelect(id: string): void }) {
  return (
    <table data-testid="sales-contacts-table" className="w-full table-fixed text-left text-sm">
      <thead className="text-xs text-muted-foreground">
        <tr>
          <th className="py-2 pr-2 font-medium">Name</th>
          <th className="py-2 pr-2 font-medium">Email</th>
          <th className="hidden py-2 font-medium @xl:table-cell">Stage</th>
        </tr>
      </thead>
      <tbody>
        {contacts.map((contact) => (
          <tr
            key={contact.id}
            data-testid={`sales-contact-${contact.id}`}
            data-selected={contact.id === selectedId}
            tabIndex={0}
            className="cursor-pointer border-t border-border hover:bg-accent/50 data-[selected=true]:bg-accent"
            onClick={() => onSelect(contact.id)}
            onKeyDown={(e) => {
              if (e.key === "Enter" || e.key === " ") {
                e.preventDefault();
                onSelect(contact.id);
              }
            }}
          >
            <td className="truncate py-2 pr-2 text-foreground">{contactName(contact)}</td>
            <td className="truncate py-2 pr-2 text-muted-foreground">{contact.email1 || "—"}</td>
            <td className="hidden truncate py-2 text-muted-foreground @xl:table-cell">{contact.lifecycleStage}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function ContactsTab({ caller, selectedId, onSelect }: ContactsTabProps) {
  const [search, setSearch] = useState("");
  const contacts = useContacts(caller, search);
  const companies = useCompanies(caller);
  const editor = useRecordEditor<SalesContact, ContactInput>({
    create: useCreateContact(caller),
    update: useUpdateContact(caller),
    remove: useDeleteContact(caller),
    deleteQuestion: "Delete this contact?",
    onCreated: (contact) => onSelect(contact.id),
    onDeleted: () => onSelect(null),
  });
  const { editing } = editor;

  const list = contacts.data ?? [];
  let listBody;
  if (contacts.isPending) listBody = <StatusLine>Loading contacts…</StatusLine>;
  else if (contacts.isError) listBody = <ErrorLine message={failureText(contacts.error, "Failed to load contacts")} testId="sales-contacts-error" />;
  else if (list.length === 0) listBody = <StatusLine>No contacts for this community yet.</StatusLine>;
  else listBody = <ContactsTable contacts={list} selectedId={selectedId} onSelect={onSelect} />;

  return (
    <div className="grid gap-6 @3xl:grid-cols-2">
      <section className="min-w-0">
        <div className="flex gap-2">
          <input
            data-testid="sales-contact-search"
            aria-label="Search contacts"
            className={INPUT_CLASS}
            placeholder="Search contacts…"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          <Button data-testid="sales-create-contact" size="icon" variant="outline" aria-label="New contact" onClick={() => editor.open({ mode: "new" })}>
            <Plus className="h-4 w-4" aria-hidden="true" />
          </Button>
        </div>
        <div className="mt-3">{listBody}</div>
      </section>
      <section className="min-w-0 rounded-lg border border-border p-4">
        {selectedId ? (
          <ContactDetail
            key={selectedId}
            caller={caller}
            contactId={selectedId}
            listed={list.find((c) => c.id === selectedId)}
            onEdit={(contact) => editor.open({ mode: "edit", record: contact })}
            onDelete={editor.confirmDelete}
            deleting={editor.deleting}
            deleteError={editor.deleteError}
          />
        ) : (
          <StatusLine>Select a contact to view details, opportunities, and activity.</StatusLine>
        )}
      </section>
      {editing && (
        <SalesDrawer title={editing.mode === "new" ? "New contact" : "Edit contact"} onClose={editor.close}>
          <ContactEditor
            mode={editing.mode}
            initial={editing.mode === "edit" ? contactFieldsOf(editing.record) : EMPTY_CONTACT_FIELDS}
            companies={companies.data ?? []}
            pending={editor.saving}
            error={editor.saveError}
            onSubmit={(fields) => editor.submit(contactInput(fields))}
          />
        </SalesDrawer>
      )}
    </div>
  );
}
