// Whether this installation can and should update from the published feed, and the update itself
// through the framework's updater.
import { openUrlExternally } from "./openUrl";
import { invoke, isNativeShell } from "./bridge";
import { getAppVersion, getInstallKind } from "./appVersion";
import { DOWNLOAD_PAGE_URL, feedEntry, fetchUpdateFeed, type UpdateFeed } from "./updateFeed";
import { INSTALL_KIND_ARTIFACT_SUFFIX, detectUpdatePlatform, type UpdatePlatform } from "./updatePlatform";
import { compareVersions } from "./updateVersion";

export interface UpdateArtifact {
  key: string;
  url: string;
  signature: string;
  /** The last path segment of the URL. */
  fileName: string;
  /** Whether this install kind can replace itself from it. */
  installable: boolean;
}

function fileNameOf(url: string): string {
  const path = url.split(/[?#]/, 1)[0] ?? "";
  return path.slice(path.lastIndexOf("/") + 1);
}

/** The feed's package for the platform: its first key the feed lists. */
export function pickUpdateArtifact(feed: UpdateFeed, platform: UpdatePlatform): UpdateArtifact | null {
  for (const key of platform.keys) {
    const entry = feedEntry(feed, key);
    if (!entry) continue;
    const fileName = fileNameOf(entry.url);
    const suffix = INSTALL_KIND_ARTIFACT_SUFFIX[platform.installKind];
    return { key, ...entry, fileName, installable: suffix === undefined || fileName.toLowerCase().endsWith(suffix) };
  }
  return null;
}

export type UpdateKind = "feed-error" | "preview" | "up-to-date" | "update-available" | "manual-download" | "platform-missing";

export interface UpdateClassification {
  kind: UpdateKind;
  canInstall: boolean;
  newerOnFeed: boolean;
  platformInFeed: boolean;
  artifactKey: string | null;
}

export interface UpdateRuntime {
  /** The page runs in the desktop program. */
  desktop: boolean;
}

/** What this installation can do about the feed. */
export function classifyUpdate(
  currentVersion: string,
  feed: UpdateFeed | null,
  runtime: UpdateRuntime,
  platform: UpdatePlatform,
): UpdateClassification {
  if (!feed) return { kind: "feed-error", canInstall: false, newerOnFeed: false, platformInFeed: false, artifactKey: null };
  const artifact = pickUpdateArtifact(feed, platform);
  const newerOnFeed = compareVersions(feed.version, currentVersion) > 0;
  const found = { platformInFeed: artifact !== null, artifactKey: artifact?.key ?? null };
  if (!runtime.desktop) return { kind: "preview", canInstall: false, newerOnFeed, ...found };
  if (!artifact) return { kind: "platform-missing", canInstall: false, newerOnFeed, ...found };
  if (!newerOnFeed) return { kind: "up-to-date", canInstall: false, newerOnFeed, ...found };
  if (!artifact.installable) return { kind: "manual-download", canInstall: false, newerOnFeed, ...found };
  return { kind: "update-available", canInstall: true, newerOnFeed, ...found };
}

/** An update the framework's updater offered, by its id. */
export interface UpdateHandle {
  id: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
  target: string;
}

export interface UpdateCheckResult {
  available: boolean;
  version: string;
  update: UpdateHandle | null;
  feed: UpdateFeed;
  currentVersion: string;
  platform: UpdatePlatform;
  classification: UpdateClassification;
}

// The check that is running, if one is: the sidebar's notice and the floating update notice both
// check as the shell mounts, and one reading of the feed answers both.
let running: Promise<UpdateCheckResult> | null = null;

/**
 * Reads the feed and classifies this installation against it; when it may install, asks the
 * framework's updater, which reads its own feed and verifies packages against its key. In the
 * desktop build a 204 from the feed is the host's "nothing newer": up to date, the latest being
 * this version. A check asked for while another runs gets that one's outcome; once it has ended,
 * the next one reads the feed again.
 */
export function checkForUpdate(): Promise<UpdateCheckResult> {
  if (running) return running;
  const check = runUpdateCheck();
  running = check;
  const ended = () => {
    if (running === check) running = null;
  };
  check.then(ended, ended);
  return check;
}

async function runUpdateCheck(): Promise<UpdateCheckResult> {
  const desktop = isNativeShell();
  const [currentVersion, installKind] = await Promise.all([getAppVersion(), getInstallKind()]);
  const platform = detectUpdatePlatform(navigator.userAgent, installKind);
  const fetched = await fetchUpdateFeed({ noContentMeansNoUpdate: desktop });
  if (fetched === null) {
    return {
      available: false,
      version: currentVersion,
      update: null,
      feed: { version: currentVersion, platforms: {} },
      currentVersion,
      platform,
      classification: { kind: "up-to-date", canInstall: false, newerOnFeed: false, platformInFeed: true, artifactKey: null },
    };
  }
  const feed = fetched;
  const classification = classifyUpdate(currentVersion, feed, { desktop }, platform);
  const base = { feed, currentVersion, platform, classification };
  if (classification.canInstall && desktop) {
    const update = await invoke<UpdateHandle | null>("plugin:updater|check");
    if (update) return { available: true, version: update.version, update, ...base };
  }
  return { available: false, version: feed.version, update: null, ...base };
}

/** Downloads, verifies and installs the offered update, then restarts the program. */
export async function installUpdate(update: UpdateHandle): Promise<void> {
  await invoke("plugin:updater|download_and_install", { id: update.id });
  await invoke("plugin:process|restart");
}

/** Opens the manual download page: in the system browser, or a new tab outside the desktop build. */
export async function openUpdateDownloadPage(): Promise<void> {
  if (isNativeShell()) {
    try {
      await openUrlExternally(DOWNLOAD_PAGE_URL);
    } catch (reason) {
      console.warn("could not open the download page", reason);
    }
    return;
  }
  window.open(DOWNLOAD_PAGE_URL, "_blank", "noopener,noreferrer");
}
