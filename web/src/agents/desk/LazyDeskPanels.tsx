// The panels beside an agent conversation load with the first one shown, not with the page: the
// first screen is a channel, and the desk brings the remote viewer and the routines with it.
import { Suspense, lazy } from "react";
import type { ComputerFeatureOffPanelProps } from "./ComputerFeatureOffPanel";
import type { ComputerPanelProps } from "./ComputerPanel";
import type { PresenterComputerPanelProps } from "./PresenterComputerPanel";

const ComputerPanel = lazy(() => import("./ComputerPanel").then((m) => ({ default: m.ComputerPanel })));
const PresenterComputerPanel = lazy(() =>
  import("./PresenterComputerPanel").then((m) => ({ default: m.PresenterComputerPanel })),
);
const ComputerFeatureOffPanel = lazy(() =>
  import("./ComputerFeatureOffPanel").then((m) => ({ default: m.ComputerFeatureOffPanel })),
);

export function LazyComputerPanel(props: ComputerPanelProps) {
  return (
    <Suspense fallback={null}>
      <ComputerPanel {...props} />
    </Suspense>
  );
}

export function LazyPresenterComputerPanel(props: PresenterComputerPanelProps) {
  return (
    <Suspense fallback={null}>
      <PresenterComputerPanel {...props} />
    </Suspense>
  );
}

export function LazyComputerFeatureOffPanel(props: ComputerFeatureOffPanelProps) {
  return (
    <Suspense fallback={null}>
      <ComputerFeatureOffPanel {...props} />
    </Suspense>
  );
}
