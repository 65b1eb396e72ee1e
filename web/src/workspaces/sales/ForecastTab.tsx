// Forecast: the pipeline's board, with the opportunity editor in the drawer.
import { useState } from "react";
import { Plus } from "lucide-react";
import { Button } from "../../shell/Button";
import { ErrorLine, StatusLine, failureText } from "./fields";
import { ForecastBoard } from "./ForecastBoard";
import {
  useCompanies,
  useContacts,
  useCreateOpportunity,
  useDeleteOpportunity,
  useMoveOpportunityStage,
  usePipeline,
  useUpdateOpportunity,
  type SalesCaller,
} from "./hooks";
import { newOpportunityFields, opportunityFieldsOf, opportunityInput, type OpportunityFields, type SalesOpportunity } from "./model";
import { OpportunityEditor } from "./OpportunityEditor";
import { SalesDrawer } from "./SalesDrawer";

type Editing = { mode: "new" } | { mode: "edit"; opportunity: SalesOpportunity };

export function ForecastTab({ caller }: { caller: SalesCaller }) {
  const [editing, setEditing] = useState<Editing | null>(null);
  const pipeline = usePipeline(caller);
  const companies = useCompanies(caller);
  const contacts = useContacts(caller);
  const move = useMoveOpportunityStage(caller);
  const create = useCreateOpportunity(caller);
  const update = useUpdateOpportunity(caller);
  const remove = useDeleteOpportunity(caller);
  const save = editing?.mode === "edit" ? update : create;

  if (pipeline.isPending) return <StatusLine>Loading forecast…</StatusLine>;
  if (pipeline.isError) return <ErrorLine message="Failed to load forecast" testId="sales-forecast-error" />;
  const stages = pipeline.data.stages;

  const open = (next: Editing) => {
    create.reset();
    update.reset();
    remove.reset();
    setEditing(next);
  };
  const close = () => setEditing(null);
  const submit = (fields: OpportunityFields) => {
    const input = opportunityInput(fields);
    if (editing?.mode === "edit") update.mutate({ id: editing.opportunity.id, input }, { onSuccess: close });
    else create.mutate(input, { onSuccess: close });
  };
  const confirmDelete = (opportunity: SalesOpportunity) => {
    if (window.confirm("Delete this opportunity?")) remove.mutate(opportunity.id, { onSuccess: close });
  };
  const editorError = remove.isError ? remove.error : save.isError ? save.error : null;

  return (
    <div className="space-y-3">
      <Button data-testid="sales-create-opportunity" size="sm" variant="outline" onClick={() => open({ mode: "new" })}>
        <Plus className="h-4 w-4" aria-hidden="true" /> Opportunity
      </Button>
      {move.isError && <ErrorLine message={failureText(move.error, "Failed to move opportunity")} testId="sales-move-error" />}
      <ForecastBoard
        pipeline={pipeline.data}
        moving={move.isPending}
        onMove={(opportunity, salesStageId) => move.mutate({ opportunityId: opportunity.id, salesStageId })}
        onOpen={(opportunity) => open({ mode: "edit", opportunity })}
      />
      {editing && (
        <SalesDrawer title={editing.mode === "new" ? "New opportunity" : "Edit opportunity"} onClose={close}>
          <OpportunityEditor
            mode={editing.mode}
            initial={editing.mode === "edit" ? opportunityFieldsOf(editing.opportunity) : newOpportunityFields(stages)}
            stages={stages}
            companies={companies.data ?? []}
            contacts={contacts.data ?? []}
            pending={save.isPending}
            error={editorError ? failureText(editorError, "Failed to save opportunity") : null}
            onSubmit={submit}
            onDelete={editing.mode === "edit" ? () => confirmDelete(editing.opportunity) : undefined}
            deleting={remove.isPending}
          />
        </SalesDrawer>
      )}
    </div>
  );
}
