// The full-window settings: the window's title bar above the navigation and one section.
import { AppFrame } from "../../platform/AppFrame";
import { AppTopChrome } from "../../platform/AppTopChrome";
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
        <SettingsPanel section={shown} {...panel} />
      </SettingsLayout>
    </AppFrame>
  );
}
