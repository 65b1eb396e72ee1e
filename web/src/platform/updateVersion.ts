// The version rule of self-update, the same one the desktop program's updater applies: Semantic
// Versioning 2.0.0 with one optional leading "v" or "V", numbers of at most 64 bits, build metadata
// ignored in the order. Were the page laxer or stricter, the settings could call a feed up to date
// that the updater installs, or read a feed the updater then refuses.

export interface Version {
  major: bigint;
  minor: bigint;
  patch: bigint;
  /** The pre-release identifiers; build metadata is dropped. */
  pre: string[];
}

const NUMBER = "(0|[1-9]\\d*)";
const PRE_ID = "(?:0|[1-9]\\d*|\\d*[A-Za-z-][0-9A-Za-z-]*)";
const BUILD_ID = "[0-9A-Za-z-]+";
const VERSION = new RegExp(
  `^[vV]?${NUMBER}\\.${NUMBER}\\.${NUMBER}(?:-(${PRE_ID}(?:\\.${PRE_ID})*))?(?:\\+${BUILD_ID}(?:\\.${BUILD_ID})*)?$`,
);
const MAX_NUMBER = 2n ** 64n - 1n;

/** The version the text spells exactly (no blanks around it), or null when it spells none. */
export function parseVersion(text: string): Version | null {
  const match = VERSION.exec(text);
  if (!match) return null;
  const [major, minor, patch] = [match[1], match[2], match[3]].map((part) => BigInt(part ?? ""));
  if (major! > MAX_NUMBER || minor! > MAX_NUMBER || patch! > MAX_NUMBER) return null;
  return { major: major!, minor: minor!, patch: patch!, pre: match[4] === undefined ? [] : match[4].split(".") };
}

const sign = <T>(a: T, b: T) => (a < b ? -1 : a > b ? 1 : 0);
const isNumeric = (id: string) => /^\d+$/.test(id);

function comparePre(a: string[], b: string[]): number {
  // A pre-release ranks below the release itself.
  if (a.length === 0 || b.length === 0) return sign(a.length === 0, b.length === 0);
  for (let i = 0; i < a.length && i < b.length; i++) {
    const x = a[i]!;
    const y = b[i]!;
    const xn = isNumeric(x);
    const yn = isNumeric(y);
    // Numbers (without leading zeros) by their length first; numbers rank below other identifiers.
    const c = xn && yn ? sign(x.length, y.length) || sign(x, y) : xn !== yn ? (xn ? -1 : 1) : sign(x, y);
    if (c !== 0) return c;
  }
  return sign(a.length, b.length);
}

/**
 * Negative, zero or positive as `a` ranks below, with or above `b`. Texts that are no version are
 * not ordered (zero), so nothing counts as newer than a version that cannot be read.
 */
export function compareVersions(a: string, b: string): number {
  const x = parseVersion(a);
  const y = parseVersion(b);
  if (!x || !y) return 0;
  return sign(x.major, y.major) || sign(x.minor, y.minor) || sign(x.patch, y.patch) || comparePre(x.pre, y.pre);
}
