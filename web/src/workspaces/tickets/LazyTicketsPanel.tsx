// The ticket section loads with its first showing, not with the page.
import { lazyView } from "../../platform/lazyView";
import type { TicketsPanelProps } from "./TicketsPanel";

export const LazyTicketsPanel = lazyView<TicketsPanelProps>(() => import("./TicketsPanel").then((m) => m.TicketsPanel), <p className="text-sm text-muted-foreground">Loading tickets…</p>);
