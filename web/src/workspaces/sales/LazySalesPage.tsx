// The sales workspace loads with its first showing, not with the page.
import { lazyView } from "../../platform/lazyView";
import type { SalesPageProps } from "./SalesPage";

export const LazySalesPage = lazyView<SalesPageProps>(() => import("./SalesPage").then((m) => m.SalesPage), <p className="p-6 text-sm text-muted-foreground">Loading sales…</p>);
