// Companies: one button per company on the left, the chosen one on the right, the editor in the
// drawer.
import { useState } from "react";
import { Pencil, Plus, Trash } from "lucide-react";
import { Button } from "../../shell/Button";
import { cn } from "../../shell/cn";
import { CompanyEditor } from "./CompanyEditor";
import { ErrorLine, StatusLine, failureText } from "./fields";
import { useCompanies, useCreateCompany, useDeleteCompany, useUpdateCompany, type SalesCaller } from "./hooks";
import { EMPTY_COMPANY_FIELDS, companyFieldsOf, companyInput, type CompanyFields, type SalesCompany } from "./model";
import { SalesDrawer } from "./SalesDrawer";

export interface CompaniesTabProps {
  caller: SalesCaller;
  selectedId: string | null;
  onSelect(id: string | null): void;
}

type Editing = { mode: "new" } | { mode: "edit"; company: SalesCompany };

function CompanyDetail({ company, onEdit, onDelete, deleting, deleteError }: { company: SalesCompany; onEdit(): void; onDelete(): void; deleting: boolean; deleteError: string | null }) {
  const facts: [string, string | null | undefined][] = [
    ["Industry", company.industry],
    ["Website", company.websiteUrl],
    ["Email", company.email1],
  ];
  return (
    <div data-testid="sales-company-detail">
      <div className="flex items-start justify-between gap-3">
        <h2 className="min-w-0 truncate text-lg font-semibold text-foreground">{company.label}</h2>
        <div className="flex shrink-0 gap-1">
          <Button data-testid="sales-edit-company" size="icon" variant="ghost" aria-label="Edit company" onClick={onEdit}>
            <Pencil className="h-4 w-4" aria-hidden="true" />
          </Button>
          <Button data-testid="sales-delete-company" size="icon" variant="ghost" aria-label="Delete company" disabled={deleting} onClick={onDelete}>
            <Trash className="h-4 w-4" aria-hidden="true" />
          </Button>
        </div>
      </div>
      <ErrorLine message={deleteError} />
      <dl className="mt-4 grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm">
        {facts
          .filter(([, value]) => value)
          .map(([label, value]) => (
            <div key={label} className="contents">
              <dt className="text-muted-foreground">{label}</dt>
              <dd className="min-w-0 break-words text-foreground">{value}</dd>
            </div>
          ))}
      </dl>
    </div>
  );
}

export function CompaniesTab({ caller, selectedId, onSelect }: CompaniesTabProps) {
  const [editing, setEditing] = useState<Editing | null>(null);
  const companies = useCompanies(caller);
  const create = useCreateCompany(caller);
  const update = useUpdateCompany(caller);
  const remove = useDeleteCompany(caller);
  const save = editing?.mode === "edit" ? update : create;
  const list = companies.data ?? [];
  const selected = list.find((c) => c.id === selectedId) ?? null;

  const open = (next: Editing) => {
    create.reset();
    update.reset();
    setEditing(next);
  };
  const close = () => setEditing(null);
  const submit = (fields: CompanyFields) => {
    const input = companyInput(fields);
    if (editing?.mode === "edit") update.mutate({ id: editing.company.id, input }, { onSuccess: close });
    else
      create.mutate(input, {
        onSuccess: (company) => {
          onSelect(company.id);
          close();
        },
      });
  };
  const confirmDelete = (company: SalesCompany) => {
    if (!window.confirm("Delete this company?")) return;
    remove.mutate(company.id, {
      onSuccess: () => {
        onSelect(null);
        close();
      },
    });
  };

  let listBody;
  if (companies.isPending) listBody = <StatusLine>Loading companies…</StatusLine>;
  else if (companies.isError) listBody = <ErrorLine message="Failed to load companies" testId="sales-companies-error" />;
  else
    listBody = (
      <ul className="space-y-1" data-testid="sales-companies-list">
        {list.map((company) => (
          <li key={company.id}>
            <button
              type="button"
              data-testid={`sales-company-${company.id}`}
              data-selected={company.id === selectedId}
              className={cn("w-full rounded-md px-3 py-2 text-left hover:bg-accent/50", company.id === selectedId && "bg-accent")}
              onClick={() => onSelect(company.id)}
            >
              <div className="truncate text-sm font-medium text-foreground">{company.label}</div>
              <div className="truncate text-xs text-muted-foreground">{company.websiteUrl || company.industry || "—"}</div>
            </button>
          </li>
        ))}
      </ul>
    );

  return (
    <div className="grid gap-6 @3xl:grid-cols-2">
      <section className="min-w-0">
        <Button data-testid="sales-create-company" size="sm" variant="outline" onClick={() => open({ mode: "new" })}>
          <Plus className="h-4 w-4" aria-hidden="true" /> Company
        </Button>
        <div className="mt-3">{listBody}</div>
      </section>
      <section className="min-w-0 rounded-lg border border-border p-4">
        {selected ? (
          <CompanyDetail
            company={selected}
            onEdit={() => open({ mode: "edit", company: selected })}
            onDelete={() => confirmDelete(selected)}
            deleting={remove.isPending}
            deleteError={remove.isError ? failureText(remove.error, "Failed to delete company") : null}
          />
        ) : (
          <StatusLine>Select a company to view details.</StatusLine>
        )}
      </section>
      {editing && (
        <SalesDrawer title={editing.mode === "new" ? "New company" : "Edit company"} onClose={close}>
          <CompanyEditor
            mode={editing.mode}
            initial={editing.mode === "edit" ? companyFieldsOf(editing.company) : EMPTY_COMPANY_FIELDS}
            pending={save.isPending}
            error={save.isError ? failureText(save.error, "Failed to save company") : null}
            onSubmit={submit}
          />
        </SalesDrawer>
      )}
    </div>
  );
}
