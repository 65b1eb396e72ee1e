import { beforeEach, describe, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { installFakeBridge, type FakeBridge } from "../../test/fake-bridge";
import { USER_AGENTS } from "../../test/user-agents";
import { DOWNLOAD_PAGE_LABEL } from "../platform/updateFeed";

const OFFER = { id: 7, version: "0.4.0", currentVersion: "0.3.12", date: null, body: null, target: "linux-x86_64-appimage" };
const FEED = { version: "0.4.0", platforms: { "linux-x86_64-appimage": { url: "https://downloads.example.test/platform/Tavrin_0.4.0.AppImage", signature: "c2ln" } } };

/** The notice as a fresh page load has it: its once-per-load flag not yet set. */
async function freshNotice() {
  vi.resetModules();
  return (await import("./UpdateNotice")).UpdateNotice;
}

function desktop(installKind = "appimage"): FakeBridge {
  const bridge = installFakeBridge({
    "plugin:app|version": { ok: "0.3.12" },
    desktop_install_kind: { ok: installKind },
    "plugin:updater|check": { ok: OFFER },
  });
  bridge.handle("host_http_request", () => ({ status: 200, body: JSON.stringify(FEED), contentType: "application/json" }));
  return bridge;
}

beforeEach(() => {
  vi.spyOn(navigator, "userAgent", "get").mockReturnValue(USER_AGENTS.webkitGtk);
});

describe("UpdateNotice", () => {
  test("an installable update is offered; Later hides it and a remounted shell checks no more", async () => {
    const bridge = desktop();
    const UpdateNotice = await freshNotice();
    const first = render(<UpdateNotice />);
    const notice = await screen.findByTestId("update-available-notice");
    expect(notice.getAttribute("role")).toBe("status");
    expect(notice.textContent).toContain("Update available");
    expect(notice.textContent).toContain("Tavrin 0.4.0 is ready to install.");
    fireEvent.click(screen.getByTestId("update-notice-dismiss"));
    expect(screen.queryByTestId("update-available-notice")).toBeNull();
    first.unmount();
    render(<UpdateNotice />);
    await act(async () => {});
    expect(screen.queryByTestId("update-available-notice")).toBeNull();
    expect(bridge.callsOf("plugin:updater|check")).toHaveLength(1);
  });

  test("a release this install can only download by hand shows no notice", async () => {
    const bridge = desktop("deb");
    const UpdateNotice = await freshNotice();
    render(<UpdateNotice />);
    await waitFor(() => expect(bridge.callsOf("host_http_request")).toHaveLength(1));
    await act(async () => {});
    expect(screen.queryByTestId("update-available-notice")).toBeNull();
  });

  test("a failed install shows its text and gives both buttons back", async () => {
    const bridge = desktop();
    let fail: (reason: string) => void = () => {};
    bridge.handle("plugin:updater|download_and_install", () => new Promise((_, reject) => (fail = reject)));
    const UpdateNotice = await freshNotice();
    render(<UpdateNotice />);
    fireEvent.click(await screen.findByTestId("update-notice-install"));
    expect(screen.getByTestId("update-notice-install").textContent).toBe("Installing…");
    expect(screen.getByTestId("update-notice-install")).toHaveProperty("disabled", true);
    expect(screen.getByTestId("update-notice-dismiss")).toHaveProperty("disabled", true);
    await act(async () => fail("minisign: signature mismatch"));
    expect(screen.getByTestId("update-notice-error").textContent).toBe(
      `The published package failed signature verification. Download it from ${DOWNLOAD_PAGE_LABEL} instead.`,
    );
    expect(screen.getByTestId("update-notice-install").textContent).toBe("Update");
    expect(screen.getByTestId("update-notice-install")).toHaveProperty("disabled", false);
    expect(screen.getByTestId("update-notice-dismiss")).toHaveProperty("disabled", false);
    expect(bridge.callsOf("plugin:updater|download_and_install")[0]?.args).toEqual({ id: 7 });
    expect(bridge.callsOf("plugin:process|restart")).toHaveLength(0);
  });

  test("a failed check only warns; a plain browser never checks", async () => {
    const bridge = installFakeBridge({ "plugin:app|version": { ok: "0.3.12" }, desktop_install_kind: { ok: "appimage" } });
    bridge.handle("host_http_request", () => ({ status: 500, body: "" }));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    let UpdateNotice = await freshNotice();
    render(<UpdateNotice />);
    await waitFor(() => expect(warn).toHaveBeenCalledWith("[updater] background check failed:", "Update feed returned HTTP 500"));
    expect(screen.queryByTestId("update-available-notice")).toBeNull();

    bridge.uninstall();
    const fetch = vi.fn<typeof globalThis.fetch>();
    vi.stubGlobal("fetch", fetch);
    UpdateNotice = await freshNotice();
    render(<UpdateNotice />);
    await act(async () => {});
    expect(fetch).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
  });
});
