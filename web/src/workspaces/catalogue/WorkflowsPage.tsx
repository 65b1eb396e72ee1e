import { Hash } from "lucide-react";
import { Button } from "../../platform/ui/Button";
import { CatalogPage } from "../boards/CatalogPage";
import { WORKFLOWS, workflowChannel, type Workflow } from "./catalogue";

export function WorkflowCard({ workflow }: { workflow: Workflow }) {
  return (
    <article data-testid={`workflow-card-${workflow.id}`} className="rounded-lg border border-border bg-card p-4">
      <div className="flex items-start justify-between gap-2">
        <h3 className="text-sm font-semibold text-foreground">{workflow.title}</h3>
        <span className="rounded bg-muted px-1.5 py-0.5 text-[10px] font-semibold uppercase tracking-wide text-muted-foreground">{workflow.subtitle}</span>
      </div>
      <p className="mt-2 text-sm text-muted-foreground">{workflow.description}</p>
      <span data-testid={`workflow-channel-${workflow.id}`} className="mt-3 inline-flex items-center gap-1 rounded-full border border-border px-2 py-0.5 text-xs text-muted-foreground">
        <Hash className="h-3 w-3" aria-hidden="true" />
        {workflowChannel(workflow.id)}
      </span>
    </article>
  );
}

export function WorkflowsPage() {
  return (
    <CatalogPage
      testId="workflows-page-content"
      title="Workflows"
      description="Automations that keep your community moving."
      action={
        <Button variant="outline" size="sm">
          New workflow
        </Button>
      }
    >
      <div className="grid grid-cols-1 gap-3 @3xl:grid-cols-3">
        {WORKFLOWS.map((workflow) => (
          <WorkflowCard key={workflow.id} workflow={workflow} />
        ))}
      </div>
    </CatalogPage>
  );
}
