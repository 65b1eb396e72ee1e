import { useState } from "react";
import { CatalogPage } from "../boards/CatalogPage";
import { BUILDER_KINDS } from "./catalogue";
import { TileCard } from "./TileCard";

export function BuilderPage() {
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const selected = BUILDER_KINDS.find((kind) => kind.id === selectedId);
  return (
    <CatalogPage testId="builder-page-content" title="Builder" description="Build sites, forms, pages, and more.">
      <div className="grid grid-cols-1 gap-3 @lg:grid-cols-2 @3xl:grid-cols-3">
        {BUILDER_KINDS.map((kind) => (
          <TileCard key={kind.id} tile={kind} testId={`builder-tile-${kind.id}`} selected={kind.id === selectedId} onSelect={() => setSelectedId(kind.id)} />
        ))}
      </div>
      {selected && (
        <p data-testid="builder-selection" className="mt-4 text-sm text-muted-foreground">
          Selected: <span className="font-medium text-foreground">{selected.label}</span> — {selected.description}
        </p>
      )}
    </CatalogPage>
  );
}
