import { fireEvent, render, screen } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import type { UpdateCheckResult, UpdateKind } from "../../platform/updateCheck";
import { DOWNLOAD_PAGE_LABEL } from "../../platform/updateFeed";
import type { InstallKind } from "../../platform/updatePlatform";
import { RoleSwitcher } from "./RoleSwitcher";
import { sidebarUpdateNotice } from "./SidebarUpdateItem";

function result(kind: UpdateKind, newerOnFeed: boolean, version = "0.5.0", installKind: InstallKind = "appimage"): UpdateCheckResult {
  return {
    available: false,
    version,
    update: null,
    feed: { version, platforms: {} },
    currentVersion: "0.4.0",
    platform: { os: "linux", arch: "x86_64", installKind, label: "Linux", keys: [] },
    classification: { kind, canInstall: false, newerOnFeed, platformInFeed: true, artifactKey: null },
  } as UpdateCheckResult;
}

const plain = `v 0.5.0 available — download from ${DOWNLOAD_PAGE_LABEL}.`;
const manual = `${plain} Switch to AppImage for automatic updates.`;

test.each([
  ["a newer installable version", result("update-available", true), plain],
  ["a package this install cannot take", result("manual-download", true), manual],
  ["a deb install", result("update-available", true, "0.5.0", "deb"), manual],
  ["outside the desktop program", result("preview", true), plain],
  ["the same version", result("up-to-date", false), null],
  ["a preview with nothing newer", result("preview", false), null],
  ["a platform the feed lacks", result("platform-missing", true), null],
  ["a feed without a version", result("update-available", true, " "), null],
  ["no answer yet", undefined, null],
])("update notice for %s", (_name, check, text) => {
  expect(sidebarUpdateNotice(check)?.text ?? null).toBe(text);
});

test("the role switcher marks the current role and reports a click", () => {
  const onChange = vi.fn();
  render(<RoleSwitcher role="sales" onChange={onChange} />);
  expect(screen.getByTestId("role-switcher").getAttribute("data-active-role")).toBe("sales");
  expect(screen.getByTestId("role-switcher-sales").getAttribute("aria-pressed")).toBe("true");
  expect(screen.getByTestId("role-switcher-admin").getAttribute("aria-pressed")).toBe("false");
  fireEvent.click(screen.getByTestId("role-switcher-support"));
  expect(onChange).toHaveBeenCalledWith("support");
});
