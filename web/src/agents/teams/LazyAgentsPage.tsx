// The agents page loads with its first showing, not with the page.
import { Suspense, lazy } from "react";
import type { AgentsPageProps } from "./AgentsPage";

const AgentsPage = lazy(() => import("./AgentsPage").then((m) => ({ default: m.AgentsPage })));

export function LazyAgentsPage(props: AgentsPageProps) {
  return (
    <Suspense fallback={<p className="p-6 text-sm text-muted-foreground">Loading agents…</p>}>
      <AgentsPage {...props} />
    </Suspense>
  );
}
