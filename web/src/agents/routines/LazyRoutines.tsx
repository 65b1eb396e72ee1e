// The routines of a desk load with their first showing, not with the page.
import { Suspense, lazy } from "react";
import type { RoutinesListProps } from "./RoutinesList";
import type { RoutinesTabProps } from "./RoutinesTab";

const RoutinesTab = lazy(() => import("./RoutinesTab").then((m) => ({ default: m.RoutinesTab })));
const RoutinesList = lazy(() => import("./RoutinesList").then((m) => ({ default: m.RoutinesList })));

export function LazyRoutinesTab(props: RoutinesTabProps) {
  return (
    <Suspense fallback={<p className="text-sm text-muted-foreground">Loading routines…</p>}>
      <RoutinesTab {...props} />
    </Suspense>
  );
}

export function LazyRoutinesList(props: RoutinesListProps) {
  return (
    <Suspense fallback={null}>
      <RoutinesList {...props} />
    </Suspense>
  );
}
