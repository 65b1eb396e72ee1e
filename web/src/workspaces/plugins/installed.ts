// Which plugins a member has added, per community and member: a JSON list of plugin ids in local
// storage. Only the ids live here; the credentials stay with the directory service.
import { readStoredJson, storeText } from "../../platform/webStorage";

const INSTALLED_PREFIX = "tavrin-plugins-installed";

/** "tavrin-plugins-installed:<tenant>:<pubkey>"; "local" for no tenant URL, "anon" for no key. */
export function installedPluginsKey(tenantUrl: string | null | undefined, pubkey: string | null | undefined): string {
  const tenant = (tenantUrl ?? "").trim() || "local";
  const member = (pubkey ?? "").trim() || "anon";
  return `${INSTALLED_PREFIX}:${tenant}:${member}`;
}

/** The ids stored for the community and member; an unreadable or missing list is empty. */
export function installedPluginIds(tenantUrl: string | null | undefined, pubkey: string | null | undefined): string[] {
  const parsed = readStoredJson("local", installedPluginsKey(tenantUrl, pubkey));
  if (!Array.isArray(parsed)) return [];
  return uniqueIds(parsed.filter((id): id is string => typeof id === "string"));
}

function uniqueIds(ids: readonly string[]): string[] {
  return [...new Set(ids)];
}

/**
 * Stores the ids without repeats, in first-seen order. Nothing without local storage; a refused
 * write is thrown, so the caller can say the list was not kept.
 */
export function saveInstalledPluginIds(
  tenantUrl: string | null | undefined,
  pubkey: string | null | undefined,
  ids: readonly string[],
): void {
  storeText("local", installedPluginsKey(tenantUrl, pubkey), JSON.stringify(uniqueIds(ids)));
}
