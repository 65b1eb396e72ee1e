// Settings → Profile: the member's own fields and presence, each keystroke stored.
import { useSettings, type ProfileSettings } from "../../platform/settings";
import { useSettingsWrite } from "./settingsWrite";
import { SettingsSelect, SettingsTextInput } from "./controls";
import { SettingsRow, SettingsSection } from "./layout";

type TextField = Exclude<keyof ProfileSettings, "presence">;

const TEXT_FIELDS: readonly { key: TextField; label: string; type?: string }[] = [
  { key: "displayName", label: "Display name" },
  { key: "title", label: "Title" },
  { key: "email", label: "Email", type: "email" },
  { key: "statusText", label: "Status text" },
];

const PRESENCE_OPTIONS = ["online", "away", "busy", "offline"].map((value) => ({ value, label: value }));

export function ProfileSection() {
  const { profile } = useSettings();
  const update = useSettingsWrite();
  const setField = (key: keyof ProfileSettings, value: string) => update((current) => ({ profile: { ...current.profile, [key]: value } }));
  return (
    <>
      <SettingsSection title="Identity">
        {TEXT_FIELDS.map(({ key, label, type }) => (
          <SettingsRow key={key} label={label}>
            <SettingsTextInput value={profile[key]} type={type} onChange={(value) => setField(key, value)} testId={`settings-profile-${key}`} />
          </SettingsRow>
        ))}
      </SettingsSection>
      <SettingsSection title="Presence">
        <SettingsRow label="Availability">
          <SettingsSelect value={profile.presence} options={PRESENCE_OPTIONS} onChange={(value) => setField("presence", value)} testId="settings-profile-presence" />
        </SettingsRow>
      </SettingsSection>
    </>
  );
}
