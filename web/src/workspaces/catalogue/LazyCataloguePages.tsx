// The catalogue pages load, together, with the first one shown, not with the page.
import { Suspense, lazy, type ComponentType } from "react";

type CataloguePages = typeof import("./index");
type PageName = "BuilderPage" | "ForumsPage" | "PulsePage" | "ProjectsPage" | "StudioPage" | "WorkflowsPage";

function lazyPage(name: PageName): ComponentType {
  const Page = lazy(() => import("./index").then((pages: CataloguePages) => ({ default: pages[name] })));
  return function LazyCataloguePage() {
    return (
      <Suspense fallback={null}>
        <Page />
      </Suspense>
    );
  };
}

export const LazyBuilderPage = lazyPage("BuilderPage");
export const LazyForumsPage = lazyPage("ForumsPage");
export const LazyPulsePage = lazyPage("PulsePage");
export const LazyProjectsPage = lazyPage("ProjectsPage");
export const LazyStudioPage = lazyPage("StudioPage");
export const LazyWorkflowsPage = lazyPage("WorkflowsPage");
