// Settings → Sidebar (one switch per feature of the manifest) and Settings → Developer (the role
// the page acts as).
import { FEATURE_MANIFEST, useFeatureToggle } from "../../platform/featureFlags";
import { RoleSwitcher, type SwitchableRole } from "../../shell/sidebar/RoleSwitcher";
import { SettingsToggleRow } from "./controls";
import { SettingsIntro, SettingsRow, SettingsSection } from "./layout";
import { useSettingsSaveGuard } from "./settingsWrite";

/** The switch of one feature of the manifest; an id the manifest does not know shows nothing. */
export function FeatureToggleRow({ id }: { id: string }) {
  const [enabled, setEnabled] = useFeatureToggle(id);
  const guard = useSettingsSaveGuard();
  const feature = FEATURE_MANIFEST.features.find((f) => f.id === id);
  if (!feature) return null;
  return (
    <SettingsToggleRow
      label={feature.name}
      description={feature.description}
      checked={enabled}
      onChange={(on) => guard(() => setEnabled(on))}
      testId={`experimental-toggle-${id}`}
    />
  );
}

export function SidebarFlagsSection() {
  return (
    <SettingsSection testId="settings-sidebar-flags">
      {FEATURE_MANIFEST.features.map((feature) => (
        <FeatureToggleRow key={feature.id} id={feature.id} />
      ))}
    </SettingsSection>
  );
}

export function DeveloperSection({ role, onRoleChange }: { role: string; onRoleChange: (role: SwitchableRole) => void }) {
  const guard = useSettingsSaveGuard();
  return (
    <div data-testid="settings-developer" className="space-y-6">
      <SettingsIntro>
        Vite role rail. Directory admin stays selected until you pick another role. Stored Builder is the unset default — it does not hide admin.
      </SettingsIntro>
      <SettingsSection title="Role preview">
        <SettingsRow label="Active role">
          <RoleSwitcher role={role} onChange={(next) => guard(() => onRoleChange(next))} />
        </SettingsRow>
      </SettingsSection>
    </div>
  );
}
