import { useState } from "react";
import { initialsOf } from "../../chat/chatRows";
import { cn } from "../../platform/ui/cn";
import { CatalogPage } from "../boards/CatalogPage";
import { PULSE_SAMPLES, PULSE_TABS, pulseNotesFromSamples, type PulseNote, type PulseTabId } from "./catalogue";

const EVERYONE_NOTES = pulseNotesFromSamples(PULSE_SAMPLES);

export function PulseNoteCard({ note }: { note: PulseNote }) {
  return (
    <article data-testid={`pulse-note-${note.id}`} className="flex gap-3 rounded-lg border border-border bg-card p-4">
      <span aria-hidden="true" className="flex h-9 w-9 shrink-0 items-center justify-center rounded-full bg-muted text-xs font-semibold text-foreground">
        {initialsOf(note.author) || "?"}
      </span>
      <div className="min-w-0">
        <div className="flex items-baseline gap-2 text-sm">
          <span className="font-semibold text-foreground">{note.author}</span>
          <span className="text-xs text-muted-foreground">{note.channel}</span>
        </div>
        <p className="mt-1 text-sm text-foreground">{note.body}</p>
      </div>
    </article>
  );
}

export function PulsePage() {
  const [tab, setTab] = useState<PulseTabId>("everyone");
  const notes = tab === "everyone" ? EVERYONE_NOTES : [];
  const empty = PULSE_TABS.find((t) => t.id === tab)?.empty;
  return (
    <CatalogPage testId="pulse-page-content" title="Pulse" description="Activity feed across channels and people.">
      <div role="tablist" aria-label="Pulse sections" className="mb-4 flex flex-wrap gap-1">
        {PULSE_TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            data-testid={`pulse-tab-${t.id}`}
            aria-selected={t.id === tab}
            className={cn("rounded-full px-3 py-1 text-sm text-muted-foreground hover:bg-accent/50", t.id === tab && "bg-accent font-medium text-foreground")}
            onClick={() => setTab(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>
      {notes.length > 0 ? (
        <div className="space-y-3">
          {notes.map((note) => (
            <PulseNoteCard key={note.id} note={note} />
          ))}
        </div>
      ) : (
        <p data-testid="pulse-empty" className="rounded-lg border border-dashed border-border p-6 text-center text-sm text-muted-foreground">
          {empty}
        </p>
      )}
    </CatalogPage>
  );
}
