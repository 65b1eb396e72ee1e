import { describe, expect, test } from "vitest";
import { DOWNLOAD_PAGE_LABEL } from "./updateFeed";
import { cleanReleaseNotes, updateErrorMessage, updateSummaryText, type UpdateSummaryInput } from "./updateTexts";

const NO_PACKAGE = "This device has no updater package in the current release feed.";
const CANNOT_REPLACE = `This install cannot replace itself from the update feed. Download the latest package from ${DOWNLOAD_PAGE_LABEL}.`;
const SIGNATURE = `The published package failed signature verification. Download it from ${DOWNLOAD_PAGE_LABEL} instead.`;
const UNREACHABLE = "Could not reach the update server.";

describe("updateErrorMessage", () => {
  test.each([
    // The updater's own texts, as the program words them
    ["platform linux-x86_64-appimage was not found in the response", NO_PACKAGE],
    ["failed to install package: self-update is not supported for a deb install", CANNOT_REPLACE],
    [
      "the update must be written in the same mount point as the AppImage, and /opt does not take it: Read-only file system",
      "The AppImage could not be replaced in place — move it to a writable folder and retry.",
    ],
    ["signature verification failed: the signature does not match the package", SIGNATURE],
    ["failed to check for updates: Could not resolve host: downloads.example", UNREACHABLE],
    ["failed to download update: error sending request: Connection refused", UNREACHABLE],
    ["update download incomplete: 10 of 20 bytes", "update download incomplete: 10 of 20 bytes"],
    // Other wordings, any letter case
    ["Error: TargetNotFound", NO_PACKAGE],
    ["could not find a release for this platform", NO_PACKAGE],
    ["Invalid updater binary format", CANNOT_REPLACE],
    ["Authentication failed or was cancelled", "The system install prompt was cancelled, so nothing was updated."],
    ["Cannot write: not on the same mount point as the AppImage", "The AppImage could not be replaced in place — move it to a writable folder and retry."],
    ["minisign: bad key", SIGNATURE],
    ["DNS lookup failed", UNREACHABLE],
    // Shown as they are
    ["Update feed is missing platforms", "Update feed is missing platforms"],
    ["  Update feed returned HTTP 500 ", "Update feed returned HTTP 500"],
    ["", "Update check failed"],
    ["   ", "Update check failed"],
  ])("%j", (message, text) => {
    expect(updateErrorMessage(message)).toBe(text);
    expect(updateErrorMessage(new Error(message))).toBe(text);
  });

  test("values that are not messages are shown as text", () => {
    expect(updateErrorMessage({ message: "network down" })).toBe(UNREACHABLE);
    expect(updateErrorMessage(404)).toBe("404");
  });
});

describe("updateSummaryText", () => {
  const base: UpdateSummaryInput = {
    kind: "up-to-date",
    currentVersion: "0.3.12",
    feedVersion: " 0.4.0 ",
    platformInFeed: true,
    platformLabel: "Linux x86_64",
    installKind: "appimage",
    artifactKey: "linux-x86_64-appimage",
    platforms: ["linux-x86_64-appimage", "windows-x86_64-nsis"],
  };

  test.each<[string, Partial<UpdateSummaryInput>, string | null]>([
    [
      "preview, platform in the feed",
      { kind: "preview" },
      "This Vite session is 0.3.12 (Vite). Latest on the updater feed is 0.4.0. Installing and restarting only works in the packaged desktop app.",
    ],
    [
      "preview, platform missing",
      { kind: "preview", platformInFeed: false, feedVersion: "" },
      "This Vite session is 0.3.12 (Vite). Latest on the updater feed is unavailable. This device has no updater package in the current feed, so packaged auto-update would not install either.",
    ],
    ["up to date", { feedVersion: "0.3.12" }, "You're up to date. This app is 0.3.12; latest published is 0.3.12."],
    ["update available", { kind: "update-available" }, "Version 0.4.0 is available. This app is 0.3.12."],
    [
      "manual download",
      { kind: "manual-download", installKind: "msi", artifactKey: "windows-x86_64-nsis" },
      "Version 0.4.0 is published, but this .msi install cannot be replaced by the feed's windows-x86_64-nsis artifact. Download and install it yourself.",
    ],
    [
      "manual download without a key",
      { kind: "manual-download", installKind: "deb", artifactKey: null },
      "Version 0.4.0 is published, but this .deb install cannot be replaced by the feed's package artifact. Download and install it yourself.",
    ],
    [
      "platform missing",
      { kind: "platform-missing" },
      "This Linux x86_64 build cannot auto-update yet. The published feed lists linux-x86_64-appimage, windows-x86_64-nsis. Latest published is 0.4.0.",
    ],
    [
      "platform missing, empty feed",
      { kind: "platform-missing", platforms: [], feedVersion: null },
      "This Linux x86_64 build cannot auto-update yet. The published feed lists none. Latest published is unavailable.",
    ],
    ["feed error", { kind: "feed-error" }, null],
  ])("%s", (_, change, text) => {
    expect(updateSummaryText({ ...base, ...change })).toBe(text);
  });
});

describe("cleanReleaseNotes", () => {
  test.each([
    ["Works with kavel, and zarnobot.", "Works with, and."],
    ["The grok / zarnobot/kavel bridge is faster.", "The bridge is faster."],
    ["KAVEL-powered  sync;   Zarnobot - speed : fixes", "powered sync; speed: fixes"],
    ["kavelish and grokked stay", "kavelish and grokked stay"],
    ["Line one.\n\nLine two\t .", "Line one. Line two."],
    ["  kavel  ", ""],
  ])("%j", (notes, shown) => {
    expect(cleanReleaseNotes(notes)).toBe(shown);
  });
});
