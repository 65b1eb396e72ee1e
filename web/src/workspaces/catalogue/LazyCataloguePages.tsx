// The catalogue pages load, together, with the first one shown, not with the page.
import { lazyView } from "../../platform/lazyView";

const pages = () => import("./index");

export const LazyBuilderPage = lazyView(() => pages().then((m) => m.BuilderPage));
export const LazyForumsPage = lazyView(() => pages().then((m) => m.ForumsPage));
export const LazyPulsePage = lazyView(() => pages().then((m) => m.PulsePage));
export const LazyProjectsPage = lazyView(() => pages().then((m) => m.ProjectsPage));
export const LazyStudioPage = lazyView(() => pages().then((m) => m.StudioPage));
export const LazyWorkflowsPage = lazyView(() => pages().then((m) => m.WorkflowsPage));
