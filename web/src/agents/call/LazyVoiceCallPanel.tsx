// The voice call loads with the first call, not with the page.
import { lazyView } from "../../platform/lazyView";
import type { VoiceCallPanelProps } from "./VoiceCallPanel";

export const LazyVoiceCallPanel = lazyView<VoiceCallPanelProps>(() => import("./VoiceCallPanel").then((m) => m.VoiceCallPanel));
