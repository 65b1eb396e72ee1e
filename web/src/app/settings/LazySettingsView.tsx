// The settings load with their first opening, not with the page. They have an error boundary of
// their own: a crash (or a view that cannot be loaded) shows its fallback over the content, never
// the shell's, and its Reload opens the settings at their first section.
import { Suspense, lazy } from "react";
import { ShellErrorBoundary } from "../../platform/ShellErrorBoundary";
import { SETTINGS_CRASH_TITLE, SETTINGS_RELOAD_HASH } from "./boundaries";
import type { SettingsViewProps } from "./viewProps";

const SettingsView = lazy(() => import("./SettingsView").then((m) => ({ default: m.SettingsView })));

export function LazySettingsView(props: SettingsViewProps) {
  return (
    <ShellErrorBoundary fallbackTitle={SETTINGS_CRASH_TITLE} reloadHash={SETTINGS_RELOAD_HASH}>
      <Suspense fallback={<div data-testid="settings-loading" className="h-dvh bg-background" />}>
        <SettingsView {...props} />
      </Suspense>
    </ShellErrorBoundary>
  );
}
