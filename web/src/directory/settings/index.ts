// The building blocks of every settings screen.
export { SettingsSection, SettingsRow, SettingsIntro } from "./layout";
export type { SettingsSectionProps, SettingsRowProps } from "./layout";
export { SettingsSwitch, SettingsToggleRow, SettingsTextInput, SettingsSelect, SegmentedControl } from "./controls";
export type {
  SettingsSwitchProps,
  SettingsToggleRowProps,
  SettingsTextInputProps,
  SettingsOption,
  SettingsSelectProps,
  SegmentOption,
  SegmentedControlProps,
} from "./controls";
