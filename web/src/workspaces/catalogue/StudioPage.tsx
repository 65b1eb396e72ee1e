import { SectionTitle } from "../../shell/pageLayout";
import { CatalogPage } from "../boards/CatalogPage";
import { STUDIO_PANELS } from "./catalogue";
import { TileCard } from "./TileCard";

export function StudioPage() {
  return (
    <CatalogPage testId="studio-page-content" title="Studio" description="Generate and organize media for channels and workflows.">
      <section>
        <SectionTitle description="Create, browse, and refine visual assets.">Workspace</SectionTitle>
        <div className="grid grid-cols-1 gap-3 @lg:grid-cols-2 @4xl:grid-cols-4">
          {STUDIO_PANELS.map((panel) => (
            <TileCard key={panel.id} tile={panel} testId={`studio-panel-${panel.id}`} />
          ))}
        </div>
      </section>
    </CatalogPage>
  );
}
