// The voice call loads with the first call, not with the page.
import { Suspense, lazy } from "react";
import type { VoiceCallPanelProps } from "./VoiceCallPanel";

const VoiceCallPanel = lazy(() => import("./VoiceCallPanel").then((m) => ({ default: m.VoiceCallPanel })));

export function LazyVoiceCallPanel(props: VoiceCallPanelProps) {
  return (
    <Suspense fallback={null}>
      <VoiceCallPanel {...props} />
    </Suspense>
  );
}
