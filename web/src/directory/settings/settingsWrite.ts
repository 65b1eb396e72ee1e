// The settings view's writes: a write the device's storage refuses leaves the stored choice in
// place (the control shows it again) and the view says the setting could not be saved.
import { createContext, useCallback, useContext } from "react";
import { useUpdateSettings, type AppSettings, type SettingsChange } from "../../platform/settings";

export const SETTINGS_SAVE_ERROR_TEXT = "This setting could not be saved on this device.";

/** Told after every write of a settings control whether the storage refused it. */
export const SettingsSaveReport = createContext<(refused: boolean) => void>(() => undefined);

/** Runs a write of a settings control and reports whether it was kept; a refusal gives undefined. */
export function useSettingsSaveGuard(): <T>(write: () => T) => T | undefined {
  const report = useContext(SettingsSaveReport);
  return useCallback(
    <T,>(write: () => T): T | undefined => {
      try {
        const result = write();
        report(false);
        return result;
      } catch (error) {
        console.warn("[settings] write refused:", error);
        report(true);
        return undefined;
      }
    },
    [report],
  );
}

/** `useUpdateSettings` for the view's controls, through the guard. */
export function useSettingsWrite(): (change: SettingsChange) => AppSettings | undefined {
  const update = useUpdateSettings();
  const guard = useSettingsSaveGuard();
  return useCallback((change: SettingsChange) => guard(() => update(change)), [guard, update]);
}
