// The full-window settings: the window's title bar above the navigation and one section. A section
// that crashes shows the error boundary's fallback in its place (the navigation stays, another
// section clears it), and its Reload opens the settings at their first section.
import { AppFrame } from "../../platform/AppFrame";
import { AppTopChrome } from "../../platform/AppTopChrome";
import { ShellErrorBoundary } from "../../platform/ShellErrorBoundary";
import { SETTINGS_RELOAD_HASH, SETTINGS_SECTION_CRASH_TITLE } from "./boundaries";
import { SettingsLayout } from "./SettingsLayout";
import { SettingsPanel } from "./SettingsPanel";
import { settingsSectionOf } from "./navigation";
import type { SettingsViewProps } from "./viewProps";

export function SettingsView({ section, onSectionChange, onClose, ...panel }: SettingsViewProps) {
  const shown = settingsSectionOf(section);
  return (
    <AppFrame>
      <AppTopChrome testId="settings-top-chrome" />
      <SettingsLayout section={shown} onSectionChange={onSectionChange} onClose={onClose}>
        <ShellErrorBoundary key={shown} fallbackTitle={SETTINGS_SECTION_CRASH_TITLE} resetKey={shown} reloadHash={SETTINGS_RELOAD_HASH}>
          <SettingsPanel section={shown} {...panel} />
        </ShellErrorBoundary>
      </SettingsLayout>
    </AppFrame>
  );
}
