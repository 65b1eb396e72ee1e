import { isSettingsSection } from "../../platform/settings";
import { SETTINGS_SECTION_TITLES } from "./navigation";

/** The title and subtitle of a section's page. */
export function SettingsPageHeader({ section }: { section: string }) {
  if (!isSettingsSection(section)) return null;
  const { title, subtitle } = SETTINGS_SECTION_TITLES[section];
  return (
    <header data-testid={`settings-page-${section}`} className="space-y-1">
      <h1 className="text-xl font-semibold text-foreground">{title}</h1>
      <p className="text-sm text-muted-foreground">{subtitle}</p>
    </header>
  );
}
