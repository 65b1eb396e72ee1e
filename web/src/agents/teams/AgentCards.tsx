// The agents page's fixed agent cards, the dashed card that opens "New agent", a card's detail,
// and the "Agent defaults" dialog. They are placeholders: nothing here is stored or started.
import { MoreHorizontal, Plus } from "lucide-react";
import { useState } from "react";
import { Button } from "../../platform/ui/Button";
import { cn } from "../../platform/ui/cn";
import { BUILTIN_AGENT_NAME } from "../../chat/agentIdentity";
import { AgentAvatar } from "../AgentAvatar";
import { PageDialog } from "./PageDialog";

export interface AgentCard {
  id: string;
  name: string;
  model: string;
  status: "Running" | "Ready";
  detail: string;
}

export const AGENT_CARDS: readonly AgentCard[] = Object.freeze([
  { id: "platform-bot", name: BUILTIN_AGENT_NAME, model: "Relay", status: "Running", detail: "Ostra on the community relay — agent chat plus Computer panel." },
  { id: "brain-assistant", name: "Brain Assistant", model: "RAG", status: "Ready", detail: "Queries tenant brain on :8780 with citations." },
  { id: "sales-bot", name: "Sales Copilot", model: "CRM", status: "Ready", detail: "Opens HXW window for sales/support roles." },
  { id: "harness-bot", name: "Harness Bot", model: "Computer", status: "Ready", detail: "Computer sidecar when compute is enabled." },
]);

/** One to five columns by the page's width. */
export const CARD_GRID = "grid grid-cols-1 gap-4 @min-[21rem]:grid-cols-2 @min-[32rem]:grid-cols-3 @min-[43rem]:grid-cols-4 @min-[54rem]:grid-cols-5";

export const DASHED_CARD =
  "flex min-h-48 flex-col items-center justify-center gap-2 rounded-xl border-2 border-dashed border-border text-sm text-muted-foreground hover:border-primary/60 hover:text-foreground focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring";

function AgentDetail({ card, onClose }: { card: AgentCard; onClose: () => void }) {
  return (
    <PageDialog title={card.name} testId={`agent-detail-${card.id}`} onClose={onClose}>
      <p className="text-sm text-muted-foreground">{`${card.model} · ${card.status}`}</p>
      <p className="text-sm">{card.detail}</p>
      <div className="flex justify-end gap-2">
        <Button variant="outline" onClick={onClose}>
          Close
        </Button>
        <Button variant="outline">{card.status === "Running" ? "Manage" : "Start"}</Button>
        <Button>Manage</Button>
      </div>
    </PageDialog>
  );
}

function NewAgentDialog({ onClose }: { onClose: () => void }) {
  return (
    <PageDialog title="New agent" testId="new-agent-dialog" onClose={onClose}>
      <p className="text-sm text-muted-foreground">Agent creation is a visual placeholder in this shell — wire to managed agents later.</p>
      <div className="flex justify-end">
        <Button variant="outline" onClick={onClose}>
          Close
        </Button>
      </div>
    </PageDialog>
  );
}

export function AgentDefaultsDialog({ onClose }: { onClose: () => void }) {
  const [runtime, setRuntime] = useState("relay");
  const [model, setModel] = useState("platform/default");
  const field = "mt-1 h-9 w-full rounded-md border border-border bg-background px-3 text-sm";
  return (
    <PageDialog title="Agent defaults" titleId="agent-defaults-title" testId="agent-defaults-dialog" onClose={onClose}>
      <p className="text-sm text-muted-foreground">Seed defaults for new agents — no IPC in this preview shell.</p>
      <label className="block text-sm font-medium">
        Preferred runtime
        <input data-testid="agent-defaults-runtime" className={field} value={runtime} onChange={(event) => setRuntime(event.target.value)} />
      </label>
      <label className="block text-sm font-medium">
        Default model
        <input data-testid="agent-defaults-model" className={field} value={model} onChange={(event) => setModel(event.target.value)} />
      </label>
      <div className="flex justify-end gap-2">
        <Button variant="outline" onClick={onClose}>
          Cancel
        </Button>
        <Button onClick={onClose}>Save</Button>
      </div>
    </PageDialog>
  );
}

function AgentCardButton({ card, onOpen }: { card: AgentCard; onOpen: () => void }) {
  const running = card.status === "Running";
  return (
    <div className="relative">
      <button
        type="button"
        data-testid={`agent-identity-card-${card.id}`}
        aria-label={`Manage ${card.name}`}
        onClick={onOpen}
        className="flex min-h-48 w-full flex-col items-center gap-2 rounded-xl border border-border bg-card p-4 text-center text-card-foreground hover:border-primary/60 focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring"
      >
        <AgentAvatar label={card.name} seed={card.id} size={96} />
        <span className="text-sm font-semibold">{card.name}</span>
        <span className="text-xs text-muted-foreground">{card.model}</span>
        <span className={cn("rounded-full px-2 py-0.5 text-xs", running ? "bg-primary text-primary-foreground" : "bg-muted text-muted-foreground")}>
          {card.status}
        </span>
      </button>
      <Button size="icon" variant="ghost" aria-label="Agent actions" className="absolute top-2 right-2">
        <MoreHorizontal className="h-4 w-4" aria-hidden="true" />
      </Button>
    </div>
  );
}

export function AgentCardGrid() {
  const [newOpen, setNewOpen] = useState(false);
  const [detail, setDetail] = useState<AgentCard | null>(null);
  return (
    <>
      <div data-testid="agent-cards" className={CARD_GRID}>
        <button type="button" data-testid="new-agent-card" aria-label="Create new agent" onClick={() => setNewOpen(true)} className={DASHED_CARD}>
          <Plus className="h-6 w-6" aria-hidden="true" />
          New agent
        </button>
        {AGENT_CARDS.map((card) => (
          <AgentCardButton key={card.id} card={card} onOpen={() => setDetail(card)} />
        ))}
      </div>
      {newOpen && <NewAgentDialog onClose={() => setNewOpen(false)} />}
      {detail && <AgentDetail card={detail} onClose={() => setDetail(null)} />}
    </>
  );
}

/** The header's actions: the defaults, and stopping agents while one runs (no action yet). */
export function AgentsHeaderActions({ onDefaults }: { onDefaults: () => void }) {
  return (
    <div className="hidden items-center gap-2 sm:flex">
      <Button variant="outline" size="sm" onClick={onDefaults}>
        Agent defaults
      </Button>
      {AGENT_CARDS.some((card) => card.status === "Running") && (
        <Button variant="outline" size="sm">
          Stop running agents
        </Button>
      )}
    </div>
  );
}
