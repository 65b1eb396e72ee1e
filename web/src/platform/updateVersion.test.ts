import { describe, expect, test } from "vitest";
import table from "../../../test/vectors/update-versions.json";
import { parseUpdateFeed } from "./updateFeed";
import { compareVersions, parseVersion } from "./updateVersion";

// The shared table: the desktop program's updater is run against the same rows.
const ranked = table.ascending.flatMap((same, rank) => same.map((version) => ({ version, rank })));
const feedOf = (version: string) => ({ version, platforms: {} });

describe("the version rule shared with the updater", () => {
  test("every pair of versions is ordered as the table ranks them, build metadata playing no part", () => {
    const wrong: string[] = [];
    for (const a of ranked) {
      for (const b of ranked) {
        const got = Math.sign(compareVersions(a.version, b.version));
        if (got !== Math.sign(a.rank - b.rank)) wrong.push(`${a.version} vs ${b.version}: ${got}`);
      }
    }
    expect(wrong).toEqual([]);
  });

  test.each(table.invalid)("%j is no version, and a feed publishing it is refused", (text) => {
    expect(parseVersion(text)).toBeNull();
    expect(() => parseUpdateFeed(feedOf(text))).toThrow(/^Update feed (is missing version|has an invalid version ".*")$/);
  });

  test.each(ranked)("a feed publishing $version is read", ({ version }) => {
    expect(parseUpdateFeed(feedOf(version)).version).toBe(version);
  });

  test("nothing is newer or older than a text that is no version", () => {
    expect(compareVersions("1.0.0", "latest")).toBe(0);
    expect(compareVersions("latest", "1.0.0")).toBe(0);
  });
});
