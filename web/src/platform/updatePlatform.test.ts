import { describe, expect, test } from "vitest";
import { detectArch, detectUpdatePlatform, normalizeInstallKind, updaterTargetKeys } from "./updatePlatform";
import { USER_AGENTS } from "../../test/user-agents";

describe("update platform", () => {
  test.each([
    ["aarch64", "Linux aarch64", "aarch64"],
    ["ARM64 in any case", "Windows; arm64", "aarch64"],
    ["Apple Silicon", "Apple Silicon Mac", "aarch64"],
    ["arm64 inside a longer word", "farm64x; x86_64", "x86_64"],
    ["x86-64", "Linux x86-64", "x86_64"],
    ["WOW64", "Windows NT 6.1; WOW64", "x86_64"],
    ["Intel", "Intel Mac OS X", "x86_64"],
    ["nothing known", "curl/8.5.0", "unknown"],
  ])("detectArch: %s", (_, ua, arch) => {
    expect(detectArch(ua)).toBe(arch);
  });

  test.each([
    {
      name: "Chromium on Linux, AppImage",
      ua: USER_AGENTS.chromiumLinux,
      kind: "appimage" as const,
      want: { os: "linux", arch: "x86_64", label: "Linux x86_64", keys: ["linux-x86_64-appimage", "linux-x86_64", "linux-x86_64-deb"] },
    },
    {
      name: "WebKitGTK, .deb",
      ua: USER_AGENTS.webkitGtk,
      kind: "deb" as const,
      want: { os: "linux", arch: "x86_64", label: "Linux x86_64", keys: ["linux-x86_64-deb", "linux-x86_64", "linux-x86_64-appimage"] },
    },
    {
      name: "Linux, unknown install, no architecture named",
      ua: USER_AGENTS.linuxNoArch,
      kind: "unknown" as const,
      want: { os: "linux", arch: "x86_64", label: "Linux x86_64", keys: ["linux-x86_64", "linux-x86_64-appimage", "linux-x86_64-deb"] },
    },
    {
      name: "Linux on ARM",
      ua: USER_AGENTS.linuxArm,
      kind: "appimage" as const,
      want: { os: "linux", arch: "aarch64", keys: ["linux-aarch64-appimage", "linux-aarch64", "linux-aarch64-deb"] },
    },
    {
      name: "Windows, NSIS",
      ua: USER_AGENTS.windows,
      kind: "nsis" as const,
      want: { os: "windows", arch: "x86_64", label: "Windows x86_64", keys: ["windows-x86_64-nsis", "windows-x86_64", "windows-x86_64-msi"] },
    },
    {
      name: "Windows on ARM, MSI",
      ua: USER_AGENTS.windowsArm,
      kind: "msi" as const,
      want: { os: "windows", arch: "aarch64", keys: ["windows-aarch64-msi", "windows-aarch64", "windows-aarch64-nsis"] },
    },
    {
      name: "macOS on Intel: both keys, arm first",
      ua: USER_AGENTS.macIntel,
      kind: "app" as const,
      want: { os: "darwin", label: "macOS", keys: ["darwin-aarch64", "darwin-x86_64"] },
    },
    { name: "macOS on Apple silicon", ua: USER_AGENTS.macArm, kind: "app" as const, want: { os: "darwin", label: "macOS aarch64" } },
    { name: "Android is not Linux", ua: USER_AGENTS.android, kind: "unknown" as const, want: { os: "unknown", label: "This device", keys: [] } },
    { name: "anything else", ua: USER_AGENTS.other, kind: "unknown" as const, want: { os: "unknown", label: "This device", keys: [] } },
  ])("detectUpdatePlatform: $name", ({ ua, kind, want }) => {
    expect(detectUpdatePlatform(ua, kind)).toMatchObject({ installKind: kind, ...want });
  });

  test("target keys: the kind's key, the base, then extra keys not yet listed", () => {
    expect(updaterTargetKeys("linux-x86_64", "appimage", ["linux-x86_64-appimage", "linux-x86_64", "linux-x86_64-deb"])).toEqual([
      "linux-x86_64-appimage",
      "linux-x86_64",
      "linux-x86_64-deb",
    ]);
  });

  test.each([
    [" AppImage\n", "appimage"],
    ["NSIS", "nsis"],
    ["snap", "unknown"],
    ["", "unknown"],
    [42, "unknown"],
  ])("install kind %j reads as %s", (reply, kind) => {
    expect(normalizeInstallKind(reply)).toBe(kind);
  });
});
