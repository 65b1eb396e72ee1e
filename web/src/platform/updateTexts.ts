// The words of the update flow: failures, the summary sentence and the release notes.
import { versionLabel } from "./appVersion";
import { DOWNLOAD_PAGE_LABEL } from "./updateFeed";
import { INSTALL_KIND_LABELS, type InstallKind } from "./updatePlatform";
import type { UpdateKind } from "./updateCheck";

function failureMessage(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

// Checked in this order, on the lower-case message.
const ERROR_TEXTS: ReadonlyArray<[readonly string[], string]> = [
  [
    ["targetnotfound", "targetsnotfound", "was not found in the response", "platform was not found", "fallback platforms", "could not find a release"],
    "This device has no updater package in the current release feed.",
  ],
  [
    ["invalid updater binary format", "not a valid deb", "failed to install .deb package", "failed to install package"],
    `This install cannot replace itself from the update feed. Download the latest package from ${DOWNLOAD_PAGE_LABEL}.`,
  ],
  [["authentication failed or was cancelled"], "The system install prompt was cancelled, so nothing was updated."],
  [["same mount point as the appimage"], "The AppImage could not be replaced in place — move it to a writable folder and retry."],
  [
    ["signature", "minisign"],
    `The published package failed signature verification. Download it from ${DOWNLOAD_PAGE_LABEL} instead.`,
  ],
  [["error sending request", "failed to check for updates", "network", "dns"], "Could not reach the update server."],
];

/** The text shown for a failed update check or install. */
export function updateErrorMessage(error: unknown): string {
  const message = failureMessage(error).trim();
  if (!message) return "Update check failed";
  const lower = message.toLowerCase();
  for (const [needles, text] of ERROR_TEXTS) {
    if (needles.some((needle) => lower.includes(needle))) return text;
  }
  return message;
}

export interface UpdateSummaryInput {
  kind: UpdateKind;
  currentVersion: string;
  feedVersion?: string | null;
  platformInFeed: boolean;
  platformLabel: string;
  installKind: InstallKind;
  artifactKey: string | null;
  /** The feed's target keys. */
  platforms: readonly string[];
}

/** The sentence that sums up a check, or null for a kind that has none. */
export function updateSummaryText(input: UpdateSummaryInput): string | null {
  const feedVersion = input.feedVersion?.trim() || "unavailable";
  const current = input.currentVersion;
  switch (input.kind) {
    case "preview":
      return (
        `This Vite session is ${versionLabel(current, false)}. Latest on the updater feed is ${feedVersion}. ` +
        (input.platformInFeed
          ? "Installing and restarting only works in the packaged desktop app."
          : "This device has no updater package in the current feed, so packaged auto-update would not install either.")
      );
    case "up-to-date":
      return `You're up to date. This app is ${current}; latest published is ${feedVersion}.`;
    case "update-available":
      return `Version ${feedVersion} is available. This app is ${current}.`;
    case "manual-download":
      return (
        `Version ${feedVersion} is published, but this ${INSTALL_KIND_LABELS[input.installKind]} install cannot be ` +
        `replaced by the feed's ${input.artifactKey ?? "package"} artifact. Download and install it yourself.`
      );
    case "platform-missing":
      return (
        `This ${input.platformLabel} build cannot auto-update yet. The published feed lists ` +
        `${input.platforms.length ? input.platforms.join(", ") : "none"}. Latest published is ${feedVersion}.`
      );
    default:
      return null;
  }
}

/**
 * Release notes as shown: without the internal project names (the phrase "grok / zarnobot /
 * kavel", then each of the words with the hyphens and blanks after it), white space runs made one
 * blank, no blank before punctuation.
 */
export function cleanReleaseNotes(text: string): string {
  return text
    .replace(/\bgrok\s*\/\s*zarnobot\s*\/\s*kavel\b/gi, "")
    .replace(/\b(?:grok|zarnobot|kavel)\b[-\s]*/gi, "")
    .replace(/\s{2,}/g, " ")
    .replace(/\s+([,;:.])/g, "$1")
    .trim();
}
