// The ticket section loads with its first showing, not with the page.
import { Suspense, lazy } from "react";
import type { TicketsPanelProps } from "./TicketsPanel";

const TicketsPanel = lazy(() => import("./TicketsPanel").then((m) => ({ default: m.TicketsPanel })));

export function LazyTicketsPanel(props: TicketsPanelProps) {
  return (
    <Suspense fallback={<p className="text-sm text-muted-foreground">Loading tickets…</p>}>
      <TicketsPanel {...props} />
    </Suspense>
  );
}
