import { useState } from "react";
import { Folder } from "lucide-react";
import { cn } from "../../platform/ui/cn";
import { CatalogPage } from "../boards/CatalogPage";
import { PROJECTS, type CatalogueSample } from "./catalogue";
import { SampleCard } from "./TileCard";

export function ProjectCard({ project }: { project: CatalogueSample }) {
  return (
    <SampleCard
      testId={`project-card-${project.id}`}
      title={project.title}
      subtitle={project.subtitle}
      detail={project.detail}
      icon={<Folder className="mt-0.5 h-5 w-5 shrink-0 text-muted-foreground" aria-hidden="true" />}
    />
  );
}

const FILTERS = [
  { id: "all", label: "All" },
  { id: "mine", label: "Mine" },
] as const;

export function ProjectsPage() {
  const [filter, setFilter] = useState<(typeof FILTERS)[number]["id"]>("all");
  // Until projects come from the relay, "Mine" is the first sample.
  const shown = filter === "mine" ? PROJECTS.slice(0, 1) : PROJECTS;
  return (
    <CatalogPage testId="projects-page-content" title="Projects" description="Git repositories published to this relay.">
      <div role="group" aria-label="Projects filter" className="mb-4 inline-flex rounded-md border border-border p-0.5">
        {FILTERS.map((f) => (
          <button
            key={f.id}
            type="button"
            data-testid={`projects-filter-${f.id}`}
            aria-pressed={f.id === filter}
            className={cn("rounded px-3 py-1 text-sm text-muted-foreground", f.id === filter && "bg-accent font-medium text-foreground")}
            onClick={() => setFilter(f.id)}
          >
            {f.label}
          </button>
        ))}
      </div>
      <div className="grid grid-cols-1 gap-3 @3xl:grid-cols-2">
        {shown.map((project) => (
          <ProjectCard key={project.id} project={project} />
        ))}
      </div>
    </CatalogPage>
  );
}
