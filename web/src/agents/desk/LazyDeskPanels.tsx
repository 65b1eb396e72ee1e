// The panels beside an agent conversation load with the first one shown, not with the page: the
// first screen is a channel, and the desk brings the remote viewer and the routines with it.
import { lazyView } from "../../platform/lazyView";
import type { ComputerFeatureOffPanelProps } from "./ComputerFeatureOffPanel";
import type { ComputerPanelProps } from "./ComputerPanel";
import type { PresenterComputerPanelProps } from "./PresenterComputerPanel";

export const LazyComputerPanel = lazyView<ComputerPanelProps>(() => import("./ComputerPanel").then((m) => m.ComputerPanel));
export const LazyPresenterComputerPanel = lazyView<PresenterComputerPanelProps>(() =>
  import("./PresenterComputerPanel").then((m) => m.PresenterComputerPanel),
);
export const LazyComputerFeatureOffPanel = lazyView<ComputerFeatureOffPanelProps>(() =>
  import("./ComputerFeatureOffPanel").then((m) => m.ComputerFeatureOffPanel),
);
