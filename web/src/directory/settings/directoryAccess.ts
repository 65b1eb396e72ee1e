// The settings show the directory's panels only for a remote community and a known key; anywhere
// else they show their fixed texts and never call the directory.
import type { ServiceConfig } from "../../platform/serviceConfig";

/** The key the directory's panels act with, or null when they must not be shown. */
export function directoryKey(config: Pick<ServiceConfig, "remoteTenant">, pubkey: string | null | undefined): string | null {
  const key = pubkey?.trim() ?? "";
  return config.remoteTenant && key !== "" ? key : null;
}
