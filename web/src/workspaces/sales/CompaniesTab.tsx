// Companies: one button per company on the left, the chosen one on the right, the editor in the
// drawer.
import { Pencil, Plus, Trash } from "lucide-react";
import { Button } from "../../platform/ui/Button";
import { cn } from "../../platform/ui/cn";
import { CompanyEditor } from "./CompanyEditor";
import { ErrorLine, FactList, StatusLine } from "./fields";
import { useCompanies, useCreateCompany, useDeleteCompany, useUpdateCompany, type SalesCaller } from "./hooks";
import { EMPTY_COMPANY_FIELDS, companyFieldsOf, companyInput, type CompanyInput, type SalesCompany } from "./model";
import { SalesDrawer } from "./SalesDrawer";
import { useRecordEditor } from "./useRecordEditor";

export interface CompaniesTabProps {
  caller: SalesCaller;
  selectedId: string | null;
  onSelect(id: string | null): void;
}

function CompanyDetail({ company, onEdit, onDelete, deleting, deleteError }: { company: SalesCompany; onEdit(): void; onDelete(): void; deleting: boolean; deleteError: string | null }) {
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
      <FactList
        facts={[
          ["Industry", company.industry],
          ["Website", company.websiteUrl],
          ["Email", company.email1],
        ]}
      />
    </div>
  );
}

export function CompaniesTab({ caller, selectedId, onSelect }: CompaniesTabProps) {
  const companies = useCompanies(caller);
  const editor = useRecordEditor<SalesCompany, CompanyInput>({
    create: useCreateCompany(caller),
    update: useUpdateCompany(caller),
    remove: useDeleteCompany(caller),
    deleteQuestion: "Delete this company?",
    onCreated: (company) => onSelect(company.id),
    onDeleted: () => onSelect(null),
  });
  const { editing } = editor;
  const list = companies.data ?? [];
  const selected = list.find((c) => c.id === selectedId) ?? null;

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
        <Button data-testid="sales-create-company" size="sm" variant="outline" onClick={() => editor.open({ mode: "new" })}>
          <Plus className="h-4 w-4" aria-hidden="true" /> Company
        </Button>
        <div className="mt-3">{listBody}</div>
      </section>
      <section className="min-w-0 rounded-lg border border-border p-4">
        {selected ? (
          <CompanyDetail
            company={selected}
            onEdit={() => editor.open({ mode: "edit", record: selected })}
            onDelete={() => editor.confirmDelete(selected)}
            deleting={editor.deleting}
            deleteError={editor.deleteError}
          />
        ) : (
          <StatusLine>Select a company to view details.</StatusLine>
        )}
      </section>
      {editing && (
        <SalesDrawer title={editing.mode === "new" ? "New company" : "Edit company"} onClose={editor.close}>
          <CompanyEditor
            mode={editing.mode}
            initial={editing.mode === "edit" ? companyFieldsOf(editing.record) : EMPTY_COMPANY_FIELDS}
            pending={editor.saving}
            error={editor.saveError}
            onSubmit={(fields) => editor.submit(companyInput(fields))}
          />
        </SalesDrawer>
      )}
    </div>
  );
}
