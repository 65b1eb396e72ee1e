// This installation's version and install kind, as the update flow reads them.
import { invoke, isNativeShell } from "./bridge";
import { pageBuildVersion } from "./buildConfig";
import { normalizeInstallKind, type InstallKind } from "./updatePlatform";

/** The version the page was built with, or "0.0.0-dev" when the build gave none. */
export function pageVersion(): string {
  return pageBuildVersion || "0.0.0-dev";
}

/** The application's version: the program's in the desktop build, else the page's own. */
export async function getAppVersion(): Promise<string> {
  if (!isNativeShell()) return pageVersion();
  return String(await invoke("plugin:app|version"));
}

/** How a version is shown: trimmed, "unknown" when empty, marked " (Vite)" outside the desktop build. */
export function versionLabel(version: string, desktopBuild: boolean): string {
  const text = version.trim() || "unknown";
  return desktopBuild ? text : `${text} (Vite)`;
}

/** How this program was installed; "unknown" outside the desktop build or when it cannot say. */
export async function getInstallKind(): Promise<InstallKind> {
  if (!isNativeShell()) return "unknown";
  try {
    return normalizeInstallKind(await invoke("desktop_install_kind"));
  } catch {
    return "unknown";
  }
}
