// The agents page loads with its first showing, not with the page.
import { lazyView } from "../../platform/lazyView";
import type { AgentsPageProps } from "./AgentsPage";

export const LazyAgentsPage = lazyView<AgentsPageProps>(() => import("./AgentsPage").then((m) => m.AgentsPage), <p className="p-6 text-sm text-muted-foreground">Loading agents…</p>);
