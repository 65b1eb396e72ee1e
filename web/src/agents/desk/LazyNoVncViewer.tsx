// The desk's remote screen loads with its first showing, not with the page.
import { Suspense, lazy } from "react";
import type { NoVncViewerProps } from "./NoVncViewer";

const NoVncViewer = lazy(() => import("./NoVncViewer").then((m) => ({ default: m.NoVncViewer })));

export function LazyNoVncViewer(props: NoVncViewerProps) {
  return (
    <Suspense fallback={null}>
      <NoVncViewer {...props} />
    </Suspense>
  );
}
