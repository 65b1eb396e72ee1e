// The catalogue views: fixed pages that take nothing from the shell, loaded with the first one shown.
import type { ReactNode } from "react";
import {
  LazyBuilderPage,
  LazyForumsPage,
  LazyProjectsPage,
  LazyPulsePage,
  LazyStudioPage,
  LazyWorkflowsPage,
} from "../workspaces/catalogue/LazyCataloguePages";
import type { RouteView } from "../platform/hashRouter";

export const CATALOGUE_ROUTE_PAGES: Partial<Record<RouteView, () => ReactNode>> = {
  builder: () => <LazyBuilderPage />,
  forums: () => <LazyForumsPage />,
  pulse: () => <LazyPulsePage />,
  projects: () => <LazyProjectsPage />,
  studio: () => <LazyStudioPage />,
  workflows: () => <LazyWorkflowsPage />,
};
