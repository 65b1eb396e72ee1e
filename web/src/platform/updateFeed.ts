// The published release document on the update host: where it is, how it is read, and what it
// holds.
import { UPDATE_HOST } from "./buildConfig";
import { hostFetch } from "./hostFetch";
import { parseVersion } from "./updateVersion";

/** The release document the updater reads. */
export const UPDATE_FEED_URL = `https://${UPDATE_HOST}/platform/latest.json`;
/** The page listing the packages for a manual download. */
export const DOWNLOAD_PAGE_URL = `https://${UPDATE_HOST}/platform/`;
/** How texts name the download page. */
export const DOWNLOAD_PAGE_LABEL = `${UPDATE_HOST}/platform`;

/** How long reading the feed may take. */
export const UPDATE_FEED_TIMEOUT_MS = 30_000;

export interface UpdateArtifactEntry {
  url: string;
  signature: string;
}

export interface UpdateFeed {
  version: string;
  notes?: string;
  pubDate?: string;
  /** One package per target key. */
  platforms: Record<string, UpdateArtifactEntry>;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const nonEmptyText = (value: unknown): value is string => typeof value === "string" && value.trim() !== "";

// The blanks the updater trims from the published version; any other character around it makes
// the version unreadable there, and so here.
const trimAsciiBlanks = (text: string) => text.replace(/^[ \t\n\r\f\v]+|[ \t\n\r\f\v]+$/g, "");

/** The feed of a parsed JSON value; fails with a text naming what is wrong. */
export function parseUpdateFeed(value: unknown): UpdateFeed {
  if (!isObject(value)) throw new Error("Update feed is not a JSON object");
  if (!nonEmptyText(value.version)) throw new Error("Update feed is missing version");
  const version = trimAsciiBlanks(value.version);
  if (parseVersion(version) === null) throw new Error(`Update feed has an invalid version "${version}"`);
  if (!isObject(value.platforms)) throw new Error("Update feed is missing platforms");
  // fromEntries defines own properties: a key such as "__proto__" stays a key.
  const platforms: Record<string, UpdateArtifactEntry> = Object.fromEntries(
    Object.entries(value.platforms).flatMap(([key, entry]) =>
      isObject(entry) && nonEmptyText(entry.url) && nonEmptyText(entry.signature)
        ? [[key, { url: entry.url, signature: entry.signature }]]
        : [],
    ),
  );
  const feed: UpdateFeed = { version, platforms };
  if (typeof value.notes === "string" && value.notes.trim() !== "") feed.notes = value.notes;
  if (typeof value.pub_date === "string" && value.pub_date.trim() !== "") feed.pubDate = value.pub_date;
  return feed;
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

export interface FetchUpdateFeedOptions {
  /**
   * Take "204 No Content" as the update host's "nothing newer": null. Otherwise the empty answer
   * is read as a document, which it is not.
   */
  noContentMeansNoUpdate?: boolean;
}

/** Reads the release document; fails with the HTTP status or what is wrong with the document. */
export async function fetchUpdateFeed(options: FetchUpdateFeedOptions = {}): Promise<UpdateFeed | null> {
  const response = await hostFetch(UPDATE_FEED_URL, {
    headers: { Accept: "application/json" },
    signal: AbortSignal.timeout(UPDATE_FEED_TIMEOUT_MS),
  });
  if (response.status < 200 || response.status > 299) throw new Error(`Update feed returned HTTP ${response.status}`);
  if (response.status === 204 && options.noContentMeansNoUpdate) return null;
  return parseUpdateFeed(parseJson(await response.text()));
}

/** The feed's package for the Windows installer, if it lists one. */
export function windowsInstallerEntry(feed: UpdateFeed | null | undefined): UpdateArtifactEntry | null {
  return feedEntry(feed, "windows-x86_64-nsis") ?? feedEntry(feed, "windows-x86_64");
}

/** The feed's package for a target key (own keys only). */
export function feedEntry(feed: UpdateFeed | null | undefined, key: string): UpdateArtifactEntry | null {
  return feed && Object.hasOwn(feed.platforms, key) ? (feed.platforms[key] ?? null) : null;
}
