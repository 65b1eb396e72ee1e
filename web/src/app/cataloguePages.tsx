// The catalogue views: fixed pages that take nothing from the shell.
import type { ReactNode } from "react";
import { BuilderPage, ForumsPage, ProjectsPage, PulsePage, StudioPage, WorkflowsPage } from "../workspaces/catalogue";
import type { RouteView } from "../platform/hashRouter";

export const CATALOGUE_ROUTE_PAGES: Partial<Record<RouteView, () => ReactNode>> = {
  builder: () => <BuilderPage />,
  forums: () => <ForumsPage />,
  pulse: () => <PulsePage />,
  projects: () => <ProjectsPage />,
  studio: () => <StudioPage />,
  workflows: () => <WorkflowsPage />,
};
