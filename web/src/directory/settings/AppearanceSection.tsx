// Settings → Appearance: every change is stored and put on the document at once.
import { useSettings, type AppearanceSettings } from "../../platform/settings";
import { useSettingsWrite } from "./settingsWrite";
import { applyTheme } from "../../shell/appearance/theme";
import { FIXED_ACCENT_THEME, threadLayoutChange } from "./appearanceRules";
import { AccentPicker, ColorModePicker, ThemePicker, ThreadLayoutPicker } from "./appearancePickers";
import { SettingsSelect } from "./controls";
import { SettingsRow, SettingsSection } from "./layout";

const LINK_OPTIONS = [
  { value: "in-app", label: "In app" },
  { value: "browser", label: "Browser" },
];

export function AppearanceSection() {
  const { appearance } = useSettings();
  const update = useSettingsWrite();
  const change = (keys: Partial<AppearanceSettings>) => {
    const saved = update((current) => ({ appearance: { ...current.appearance, ...keys } }));
    if (saved) applyTheme(saved.appearance);
  };
  return (
    <>
      <SettingsSection title="Color mode">
        <SettingsRow label="Appearance" description="Match your system or choose a fixed mode.">
          <ColorModePicker value={appearance.colorMode} onChange={(colorMode) => change({ colorMode })} />
        </SettingsRow>
      </SettingsSection>
      <SettingsSection title="Theme style" description="Desktop chrome palette.">
        <ThemePicker value={appearance.theme} onChange={(theme) => change({ theme })} />
      </SettingsSection>
      {appearance.theme !== FIXED_ACCENT_THEME ? (
        <SettingsSection title="Accent">
          <AccentPicker value={appearance.accentColor} onChange={(accentColor) => change({ accentColor })} />
        </SettingsSection>
      ) : null}
      <SettingsSection title="Preferences">
        <SettingsRow label="Links" description="Open links inside the desktop shell when possible.">
          <SettingsSelect value={appearance.openLinksInApp} options={LINK_OPTIONS} onChange={(openLinksInApp) => change({ openLinksInApp })} testId="settings-open-links" />
        </SettingsRow>
        <SettingsRow label="Thread layout" description="Message density in channel views.">
          <ThreadLayoutPicker appearance={appearance} onChange={(choice) => change(threadLayoutChange(choice))} />
        </SettingsRow>
      </SettingsSection>
    </>
  );
}
