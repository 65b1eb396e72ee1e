import { describe, expect, test } from "vitest";
import { parseUpdateFeed, windowsInstallerEntry } from "./updateFeed";

const pkg = { url: "https://h/p.AppImage", signature: "c2ln" };

describe("parseUpdateFeed", () => {
  test.each([
    ["null", null, "Update feed is not a JSON object"],
    ["an array", [{ version: "1.0.0" }], "Update feed is not a JSON object"],
    ["a text", "1.0.0", "Update feed is not a JSON object"],
    ["nothing", undefined, "Update feed is not a JSON object"],
    ["no version", { platforms: {} }, "Update feed is missing version"],
    ["a blank version", { version: "  ", platforms: {} }, "Update feed is missing version"],
    ["a numeric version", { version: 1, platforms: {} }, "Update feed is missing version"],
    ["a version the updater cannot read", { version: "1.0", platforms: {} }, 'Update feed has an invalid version "1.0"'],
    ["no platforms", { version: "1.0.0" }, "Update feed is missing platforms"],
    ["platforms as a list", { version: "1.0.0", platforms: [pkg] }, "Update feed is missing platforms"],
    ["platforms null", { version: "1.0.0", platforms: null }, "Update feed is missing platforms"],
  ])("%s: fails", (_, value, message) => {
    expect(() => parseUpdateFeed(value)).toThrow(message);
  });

  test("keeps what the document holds and drops unusable packages", () => {
    const feed = parseUpdateFeed({
      version: " 0.4.0 ",
      notes: "  ",
      pub_date: "2026-01-31T09:05:00Z",
      platforms: {
        "linux-x86_64-appimage": { ...pkg, extra: true },
        "linux-x86_64-deb": { url: "https://h/p.deb", signature: "" },
        "windows-x86_64-nsis": { url: 5, signature: "c2ln" },
        "darwin-aarch64": "https://h/p.app.tar.gz",
      },
    });
    expect(feed).toEqual({ version: "0.4.0", pubDate: "2026-01-31T09:05:00Z", platforms: { "linux-x86_64-appimage": pkg } });
  });

  test("the Windows installer entry: NSIS first, then the plain key", () => {
    const nsis = { url: "https://h/setup.exe", signature: "a" };
    const plain = { url: "https://h/plain.exe", signature: "b" };
    expect(windowsInstallerEntry({ version: "1", platforms: { "windows-x86_64": plain, "windows-x86_64-nsis": nsis } })).toBe(nsis);
    expect(windowsInstallerEntry({ version: "1", platforms: { "windows-x86_64": plain } })).toBe(plain);
    expect(windowsInstallerEntry({ version: "1", platforms: { "windows-x86_64-msi": nsis } })).toBeNull();
    expect(windowsInstallerEntry(undefined)).toBeNull();
  });
});
