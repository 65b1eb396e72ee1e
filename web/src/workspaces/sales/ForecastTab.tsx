// Forecast: the pipeline's board, with the opportunity editor in the drawer.
import { Plus } from "lucide-react";
import { Button } from "../../platform/ui/Button";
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
import { newOpportunityFields, opportunityFieldsOf, opportunityInput, type OpportunityInput, type SalesOpportunity } from "./model";
import { OpportunityEditor } from "./OpportunityEditor";
import { SalesDrawer } from "./SalesDrawer";
import { useRecordEditor } from "./useRecordEditor";

export function ForecastTab({ caller }: { caller: SalesCaller }) {
  const pipeline = usePipeline(caller);
  const companies = useCompanies(caller);
  const contacts = useContacts(caller);
  const move = useMoveOpportunityStage(caller);
  const editor = useRecordEditor<SalesOpportunity, OpportunityInput>({
    create: useCreateOpportunity(caller),
    update: useUpdateOpportunity(caller),
    remove: useDeleteOpportunity(caller),
    deleteQuestion: "Delete this opportunity?",
  });
  const { editing } = editor;

  if (pipeline.isPending) return <StatusLine>Loading forecast…</StatusLine>;
  if (pipeline.isError) return <ErrorLine message="Failed to load forecast" testId="sales-forecast-error" />;
  const stages = pipeline.data.stages;

  return (
    <div className="space-y-3">
      <Button data-testid="sales-create-opportunity" size="sm" variant="outline" onClick={() => editor.open({ mode: "new" })}>
        <Plus className="h-4 w-4" aria-hidden="true" /> Opportunity
      </Button>
      {move.isError && <ErrorLine message={failureText(move.error, "Failed to move opportunity")} testId="sales-move-error" />}
      <ForecastBoard
        pipeline={pipeline.data}
        moving={move.isPending}
        onMove={(opportunity, salesStageId) => move.mutate({ opportunityId: opportunity.id, salesStageId })}
        onOpen={(opportunity) => editor.open({ mode: "edit", record: opportunity })}
      />
      {editing && (
        <SalesDrawer title={editing.mode === "new" ? "New opportunity" : "Edit opportunity"} onClose={editor.close}>
          <OpportunityEditor
            mode={editing.mode}
            initial={editing.mode === "edit" ? opportunityFieldsOf(editing.record) : newOpportunityFields(stages)}
            stages={stages}
            companies={companies.data ?? []}
            contacts={contacts.data ?? []}
            pending={editor.saving}
            error={editor.deleteError ?? editor.saveError}
            onSubmit={(fields) => editor.submit(opportunityInput(fields))}
            onDelete={editing.mode === "edit" ? () => editor.confirmDelete(editing.record) : undefined}
            deleting={editor.deleting}
          />
        </SalesDrawer>
      )}
    </div>
  );
}
