// The texts and the reload address of the settings' error boundaries: the one around the whole
// view and the one around the section shown.
import { routePath } from "../../platform/hashRouter";

export const SETTINGS_CRASH_TITLE = "Settings crashed. Reload to open them again.";
export const SETTINGS_SECTION_CRASH_TITLE = "This settings section crashed. The other sections are still available.";

/** Where the fallbacks reload: the settings at their first section. */
export const SETTINGS_RELOAD_HASH = `#${routePath("settings", { settingsSection: "profile" })}`;
