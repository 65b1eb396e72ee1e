// The "Agent teams" section of the agents page: a card per saved template, the dashed card that
// opens the new-template dialog, and a template's apply dialog.
import { Plus, Users } from "lucide-react";
import { useState } from "react";
import type { TeamTemplate } from "../../directory/client";
import { AgentAvatar } from "../AgentAvatar";
import { SectionTitle } from "../../shell/pageLayout";
import { CARD_GRID, DASHED_CARD } from "./AgentCards";
import { ApplyTeamTemplateDialog } from "./ApplyTeamTemplateDialog";
import { NewTeamTemplateDialog } from "./NewTeamTemplateDialog";
import { readTemplateSlots, type TemplateSlot } from "./teamTemplates";

export interface AgentTeamsProps {
  templates: readonly TeamTemplate[];
  loading: boolean;
  creating: boolean;
  createError: string | null;
  onCreate: (name: string, slots: TemplateSlot[]) => Promise<unknown>;
  applying: boolean;
  applyError: string | null;
  onApply: (template: TeamTemplate, channelName: string) => Promise<unknown>;
}

const agentsCount = (n: number) => (n === 1 ? "1 agent" : `${n} agents`);

function TeamCard({ template, loading, onOpen }: { template: TeamTemplate; loading: boolean; onOpen: () => void }) {
  const slots = readTemplateSlots(template.slots);
  const shown = slots.slice(0, 4);
  return (
    <button
      type="button"
      data-testid={`team-card-${template.id}`}
      aria-label={`View team ${template.name}`}
      onClick={onOpen}
      className="flex min-h-48 w-full flex-col items-center gap-2 rounded-xl border border-border bg-card p-4 text-center text-card-foreground hover:border-primary/60 focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring"
    >
      <span className="flex -space-x-3">
        {shown.length > 0 ? (
          shown.map((slot, i) => <AgentAvatar key={i} label={slot.name} seed={`${template.id}:${slot.name}`} size={48} />)
        ) : (
          <Users className="h-12 w-12 text-muted-foreground" aria-hidden="true" />
        )}
      </span>
      <span className="text-sm font-semibold">{template.name}</span>
      <span className="text-xs text-muted-foreground">{agentsCount(slots.length)}</span>
      <span className="line-clamp-2 text-xs text-muted-foreground">{loading ? "Loading Host templates…" : slots.map((slot) => slot.name).join(" · ")}</span>
    </button>
  );
}

export function AgentTeams({ templates, loading, creating, createError, onCreate, applying, applyError, onApply }: AgentTeamsProps) {
  const [creatingOpen, setCreatingOpen] = useState(false);
  const [chosen, setChosen] = useState<TeamTemplate | null>(null);
  return (
    <section data-testid="agent-teams" className="mt-10">
      <SectionTitle description="Save a Host team template, then apply it to spawn a group with ownership.">Agent teams</SectionTitle>
      <div className={CARD_GRID}>
        <button type="button" data-testid="new-team-card" aria-label="Create new team" onClick={() => setCreatingOpen(true)} className={DASHED_CARD}>
          <Plus className="h-6 w-6" aria-hidden="true" />
          New team
        </button>
        {templates.map((template) => (
          <TeamCard key={template.id} template={template} loading={loading} onOpen={() => setChosen(template)} />
        ))}
      </div>
      {creatingOpen && <NewTeamTemplateDialog saving={creating} saveError={createError} onSave={onCreate} onClose={() => setCreatingOpen(false)} />}
      {chosen && <ApplyTeamTemplateDialog key={chosen.id} template={chosen} applying={applying} applyError={applyError} onApply={onApply} onClose={() => setChosen(null)} />}
    </section>
  );
}
