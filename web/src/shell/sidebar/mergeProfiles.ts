import type { ProfileSettings } from "../../platform/settings";

export interface ProfileSource {
  displayName?: string | null;
  email?: string | null;
}

/** The settings profile under the name and e-mail the community knows, where it knows them; "You" without any name. */
export function mergeProfiles(settings: ProfileSettings, known?: ProfileSource | null): ProfileSettings {
  const pick = (...texts: (string | null | undefined)[]) => texts.map((t) => t?.trim() ?? "").find((t) => t !== "");
  return {
    ...settings,
    displayName: pick(known?.displayName, settings.displayName) ?? "You",
    email: pick(known?.email, settings.email) ?? "",
  };
}
