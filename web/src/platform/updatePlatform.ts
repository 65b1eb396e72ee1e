// Which update package fits this installation: the install kinds, the operating system and
// architecture read from the user agent, and the feed's target keys to look for, best first.

export const INSTALL_KINDS = ["appimage", "deb", "rpm", "msi", "nsis", "app", "unknown"] as const;
export type InstallKind = (typeof INSTALL_KINDS)[number];

/** How texts name each install kind. */
export const INSTALL_KIND_LABELS: Readonly<Record<InstallKind, string>> = Object.freeze({
  appimage: "AppImage",
  deb: ".deb",
  rpm: ".rpm",
  msi: ".msi",
  nsis: "NSIS installer",
  app: "app bundle",
  unknown: "install",
});

/** The package suffix an install kind can replace itself from; the other kinds take any package. */
export const INSTALL_KIND_ARTIFACT_SUFFIX: Readonly<Partial<Record<InstallKind, string>>> = Object.freeze({
  deb: ".deb",
  rpm: ".rpm",
  msi: ".msi",
});

/** The install kind a text names (trimmed, any case); anything else is "unknown". */
export function normalizeInstallKind(value: unknown): InstallKind {
  const text = typeof value === "string" ? value.trim().toLowerCase() : "";
  return (INSTALL_KINDS as readonly string[]).includes(text) ? (text as InstallKind) : "unknown";
}

export type UpdateArch = "aarch64" | "x86_64" | "unknown";
export type UpdateOs = "linux" | "darwin" | "windows" | "unknown";

export interface UpdatePlatform {
  os: UpdateOs;
  arch: UpdateArch;
  installKind: InstallKind;
  label: string;
  /** Target keys of the feed to look for, best first. */
  keys: string[];
}

const ARM = /\b(aarch64|arm64|apple silicon)\b/i;
const X86 = /\b(x86_64|x86-64|win64|wow64|intel)\b/i;

/** The architecture a user-agent text names. */
export function detectArch(userAgent: string): UpdateArch {
  if (ARM.test(userAgent)) return "aarch64";
  if (X86.test(userAgent)) return "x86_64";
  return "unknown";
}

/**
 * The feed keys for `base` ("linux-x86_64"): base + "-" + the install kind (not for an unknown
 * kind), then the base, then each extra key not already listed.
 */
export function updaterTargetKeys(base: string, installKind: InstallKind, extraKeys: readonly string[] = []): string[] {
  const keys = installKind === "unknown" ? [base] : [`${base}-${installKind}`, base];
  for (const key of extraKeys) if (!keys.includes(key)) keys.push(key);
  return keys;
}

// Linux and Windows name their packages "<os>-<arch>" plus the install kind; an architecture the
// user agent does not name is taken as x86_64.
function packagedPlatform(
  os: "linux" | "windows",
  label: string,
  arch: UpdateArch,
  installKind: InstallKind,
  extraKinds: readonly string[],
): UpdatePlatform {
  const a = arch === "unknown" ? "x86_64" : arch;
  const base = `${os}-${a}`;
  const keys = updaterTargetKeys(base, installKind, extraKinds.map((kind) => `${base}-${kind}`));
  return { os, arch: a, installKind, label: `${label} ${a}`, keys };
}

/** The update platform of a browser's user agent and this installation's kind. */
export function detectUpdatePlatform(userAgent: string, installKind: InstallKind): UpdatePlatform {
  const text = userAgent.toLowerCase();
  const arch = detectArch(userAgent);
  if (text.includes("linux") && !text.includes("android")) {
    return packagedPlatform("linux", "Linux", arch, installKind, ["appimage", "deb"]);
  }
  if (text.includes("mac") || text.includes("darwin")) {
    return {
      os: "darwin",
      arch,
      installKind,
      label: arch === "aarch64" ? "macOS aarch64" : "macOS",
      keys: ["darwin-aarch64", "darwin-x86_64"],
    };
  }
  if (text.includes("win")) return packagedPlatform("windows", "Windows", arch, installKind, ["nsis", "msi"]);
  return { os: "unknown", arch, installKind, label: "This device", keys: [] };
}
