// The settings load with their first opening, not with the page.
import { Suspense, lazy } from "react";
import type { SettingsViewProps } from "./viewProps";

const SettingsView = lazy(() => import("./SettingsView").then((m) => ({ default: m.SettingsView })));

export function LazySettingsView(props: SettingsViewProps) {
  return (
    <Suspense fallback={<div data-testid="settings-loading" className="h-dvh bg-background" />}>
      <SettingsView {...props} />
    </Suspense>
  );
}
