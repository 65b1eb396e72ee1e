// The full-window settings: the window's title bar above the navigation and one section. A section
// that crashes shows the error boundary's fallback in its place (the navigation stays, another
// section clears it), and its Reload opens the settings at their first section.
import { useState } from "react";
import { AppFrame } from "../../platform/AppFrame";
import { AppTopChrome } from "../../platform/AppTopChrome";
import { ShellErrorBoundary } from "../../platform/ShellErrorBoundary";
import { SETTINGS_RELOAD_HASH, SETTINGS_SECTION_CRASH_TITLE } from "./boundaries";
import { SettingsLayout } from "../../directory/settings/SettingsLayout";
import { SettingsPanel } from "./SettingsPanel";
import { settingsSectionOf } from "../../directory/settings/navigation";
import { SETTINGS_SAVE_ERROR_TEXT, SettingsSaveReport } from "../../directory/settings/settingsWrite";
import type { SettingsViewProps } from "./viewProps";

export function SettingsView({ section, onSectionChange, onClose, ...panel }: SettingsViewProps) {
  const shown = settingsSectionOf(section);
  // Whether the last write of a control was refused by the device's storage.
  const [saveRefused, setSaveRefused] = useState(false);
  return (
    <AppFrame>
      <AppTopChrome testId="settings-top-chrome" />
      <SettingsLayout section={shown} onSectionChange={onSectionChange} onClose={onClose}>
        {saveRefused && (
          <p data-testid="settings-save-error" role="alert" className="mb-4 rounded-md border border-destructive/40 bg-destructive/10 px-3 py-2 text-sm text-destructive">
            {SETTINGS_SAVE_ERROR_TEXT}
          </p>
        )}
        <SettingsSaveReport.Provider value={setSaveRefused}>
          <ShellErrorBoundary key={shown} fallbackTitle={SETTINGS_SECTION_CRASH_TITLE} resetKey={shown} reloadHash={SETTINGS_RELOAD_HASH}>
            <SettingsPanel section={shown} {...panel} />
          </ShellErrorBoundary>
        </SettingsSaveReport.Provider>
      </SettingsLayout>
    </AppFrame>
  );
}
