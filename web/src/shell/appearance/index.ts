export {
  ACCENT_PROPERTIES,
  BOOT_APPEARANCE_DEFAULTS,
  DARK_SCHEME_QUERY,
  accentToHslTriple,
  applyStoredAppearance,
  applyTheme,
  followsSystemScheme,
  isDarkAppearance,
  readStoredAppearance,
  systemPrefersDark,
} from "./theme";
export { AppearanceApplier } from "./AppearanceApplier";
