// The sales workspace loads with its first showing, not with the page.
import { Suspense, lazy } from "react";
import type { SalesPageProps } from "./SalesPage";

const SalesPage = lazy(() => import("./SalesPage").then((m) => ({ default: m.SalesPage })));

export function LazySalesPage(props: SalesPageProps) {
  return (
    <Suspense fallback={<p className="p-6 text-sm text-muted-foreground">Loading sales…</p>}>
      <SalesPage {...props} />
    </Suspense>
  );
}
