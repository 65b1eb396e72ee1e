// A catalogue tile: an icon, a label and a description, as a button when it can be chosen.
import type { ReactNode } from "react";
import { cn } from "../../platform/ui/cn";
import type { CatalogueTile } from "./catalogue";

export function TileCard({ tile, testId, selected, onSelect }: { tile: CatalogueTile; testId: string; selected?: boolean; onSelect?(): void }) {
  const Icon = tile.icon;
  const body = (
    <>
      <span className="flex h-9 w-9 items-center justify-center rounded-md bg-muted text-foreground">
        <Icon className="h-5 w-5" aria-hidden="true" />
      </span>
      <span className="mt-3 block text-sm font-semibold text-foreground">{tile.label}</span>
      <span className="mt-1 block text-sm text-muted-foreground">{tile.description}</span>
    </>
  );
  const frame = cn("block rounded-lg border border-border bg-card p-4 text-left", selected && "ring-2 ring-primary");
  if (!onSelect)
    return (
      <div data-testid={testId} className={frame}>
        {body}
      </div>
    );
  return (
    <button type="button" data-testid={testId} aria-pressed={selected} className={cn(frame, "hover:bg-accent/40")} onClick={onSelect}>
      {body}
    </button>
  );
}

/** A sample row's card: title, subtitle and a detail cut to two lines. */
export function SampleCard({ testId, title, subtitle, detail, icon }: { testId: string; title: string; subtitle: string; detail: string; icon?: ReactNode }) {
  return (
    <article data-testid={testId} className="rounded-lg border border-border bg-card p-4">
      <div className="flex items-start gap-3">
        {icon}
        <div className="min-w-0">
          <h3 className="truncate text-sm font-semibold text-foreground">{title}</h3>
          <p className="text-xs text-muted-foreground">{subtitle}</p>
          <p className="mt-2 line-clamp-2 text-sm text-muted-foreground">{detail}</p>
        </div>
      </div>
    </article>
  );
}
