// The window chrome and the updates panel in Chromium, with a remote-mode test tenant as the update
// host (https): in a plain browser, and with the fake bridge playing the desktop program, whose
// HTTP requests go to the tenant.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import type { HostHttpRequest } from "../src/platform/hostFetch";
import type { FakeAnswer } from "../test/fake-bridge";
import { addFakeBridge, type PageFakeBridge } from "./support/fake-bridge-page";
import { startTenantHarness, type TenantHarness } from "./support/tenant-harness";
import { tenantHostRequest } from "./support/tenant-https";

const UPDATE_HOST = "downloads.tavrin.test";
const ARCH = process.arch === "arm64" ? "aarch64" : "x86_64";
const APPIMAGE_KEY = `linux-${ARCH}-appimage`;
const FEED_PATH = "/platform/latest.json";

const release = (platforms: Record<string, string>, extra: Record<string, unknown> = {}) => ({
  version: "0.4.0",
  pub_date: "2026-01-31T09:05:00Z",
  platforms: Object.fromEntries(
    Object.entries(platforms).map(([key, file]) => [key, { url: `https://${UPDATE_HOST}/platform/${file}`, signature: "c2lnbmF0dXJl" }]),
  ),
  ...extra,
});

const OFFER = { id: 3, version: "0.4.0", currentVersion: "0.3.12", date: "2026-01-31T09:05:00Z", body: null, target: APPIMAGE_KEY };

const DESKTOP: Record<string, FakeAnswer> = {
  "plugin:app|version": { ok: "0.3.12" },
  desktop_install_kind: { ok: "appimage" },
  "plugin:updater|check": { ok: OFFER },
  "plugin:updater|download_and_install": { ok: null },
  "plugin:process|restart": { ok: null },
  "plugin:opener|open_url": { ok: null },
};

const PANEL_IDS = {
  app: "settings-app-version",
  latest: "settings-latest-version",
  platform: "settings-update-platform",
  message: "settings-update-message",
  error: "settings-update-error",
  install: "settings-install-update",
  check: "settings-check-updates",
  downloads: "settings-updater-downloads",
  windows: "settings-updater-windows-download",
  notes: "settings-update-notes",
} as const;

type PanelText = Record<keyof typeof PANEL_IDS, string | null>;

// A minute per test: each opens a browser context and waits on a loaded machine.
describe("window chrome and updates in Chromium", { timeout: 60_000 }, () => {
  let th: TenantHarness;

  beforeAll(async () => {
    th = await startTenantHarness({ host: UPDATE_HOST }, { updateHost: UPDATE_HOST });
  });
  afterAll(async () => {
    await th?.close();
  });
  beforeEach(async () => {
    await th.tenant.reset();
  });

  async function open(mount: "mountUpdatesPanel" | "mountWindowChrome", answers?: Record<string, FakeAnswer>) {
    const page = await (await th.chromium.browser.newContext()).newPage();
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    let bridge: PageFakeBridge | undefined;
    if (answers) {
      bridge = await addFakeBridge(page, answers, (cmd, args) =>
        cmd === "host_http_request" ? tenantHostRequest(th.tenant, args.request as HostHttpRequest) : undefined,
      );
    }
    await page.goto(`${th.server.origin}/`);
    await page.waitForFunction(() => window.platformReady === true);
    await page.evaluate((name) => window[name](), mount);
    return { page, bridge, errors };
  }

  // The panel once the check has settled (its latest version no longer "Checking…").
  async function settledPanel(page: Page): Promise<PanelText> {
    await page.waitForFunction(
      ({ latest, app, check }) => {
        const text = (id: string) => document.querySelector(`[data-testid="${id}"]`)?.textContent;
        return text(latest) !== "Checking…" && text(app) !== "…" && text(check) === "Check for updates";
      },
      PANEL_IDS,
    );
    return page.evaluate((ids) => {
      const out: Record<string, string | null> = {};
      for (const [name, id] of Object.entries(ids)) out[name] = document.querySelector(`[data-testid="${id}"]`)?.textContent ?? null;
      return out as PanelText;
    }, PANEL_IDS);
  }

  const cmds = async (bridge: PageFakeBridge | undefined) => (await bridge!.calls()).map((c) => c.cmd);

  describe("plain browser", () => {
    test("preview: the page's own version against the release, read across origins", async () => {
      await th.tenant.setUpdateFeed({
        document: release({ [APPIMAGE_KEY]: "Tavrin_0.4.0.AppImage", "windows-x86_64-nsis": "Tavrin_0.4.0_x64-setup.exe" }, { notes: "Faster  sync for kavel users ." }),
      });
      const { page, errors } = await open("mountUpdatesPanel");
      expect(await settledPanel(page)).toMatchObject({
        app: "0.3.12 (Vite)",
        latest: "0.4.0",
        platform: `Linux ${ARCH} — updater package in feed`,
        message:
          "This Vite session is 0.3.12 (Vite). Latest on the updater feed is 0.4.0. Installing and restarting only works in the packaged desktop app.",
        error: null,
        install: null,
        downloads: null,
        windows: `${UPDATE_HOST}/platform`,
        notes: "Faster sync for users.",
      });
      const [request] = await th.tenant.requests({ path: FEED_PATH });
      expect(request!.headers).toMatchObject({ accept: "application/json", origin: th.server.origin });
      expect(errors).toEqual([]);
    });

    test("preview without a package for this device points to the download page", async () => {
      await th.tenant.setUpdateFeed({ document: release({ "windows-x86_64-msi": "Tavrin.msi" }) });
      const { page } = await open("mountUpdatesPanel");
      expect(await settledPanel(page)).toMatchObject({
        platform: `Linux ${ARCH} — no updater package in the current feed`,
        downloads: `${UPDATE_HOST}/platform`,
        windows: null,
      });
    });

    test.each([
      ["204 (read as a document)", { status: 204 }, "Update feed is not a JSON object"],
      ["HTTP 500", { status: 500, body: { error: "down" } }, "Update feed returned HTTP 500"],
      ["not JSON", { text: "<html>maintenance</html>" }, "Update feed is not a JSON object"],
      ["no platforms", { document: { version: "0.4.0" } }, "Update feed is missing platforms"],
    ] as const)("%s: the failure is shown and the panel stays usable", async (_, answer, text) => {
      await th.tenant.setUpdateFeed(answer);
      const { page } = await open("mountUpdatesPanel");
      expect(await settledPanel(page)).toMatchObject({ latest: "Unavailable", platform: "Unavailable", error: text, message: null });
      // One check only: no retries.
      expect(await th.tenant.requests({ path: FEED_PATH })).toHaveLength(1);
      await th.tenant.setUpdateFeed({ document: release({ [APPIMAGE_KEY]: "Tavrin.AppImage" }) });
      await page.getByTestId(PANEL_IDS.check).click();
      await page.waitForFunction((id) => document.querySelector(`[data-testid="${id}"]`)?.textContent === "0.4.0", PANEL_IDS.latest);
      expect((await settledPanel(page)).error).toBeNull();
    });

    test("the title bar renders and its buttons do nothing", async () => {
      const { page, errors } = await open("mountWindowChrome");
      for (const id of ["window-minimize", "window-maximize", "window-close"]) await page.getByTestId(id).click();
      await page.getByTestId("app-top-chrome-drag-spacer").dblclick();
      expect(await page.title()).toBe("Tavrin");
      expect(await page.getByTestId("window-maximize").getAttribute("aria-label")).toBe("Maximize window");
      const sizes = await page.evaluate(() => {
        const box = (id: string) => document.querySelector(`[data-testid="${id}"]`)!.getBoundingClientRect();
        return { bar: box("app-top-chrome").height, button: [box("window-close").width, box("window-close").height], edge: box("window-resize-n").height };
      });
      expect(sizes).toEqual({ bar: 40, button: [32, 28], edge: 6 });
      expect(errors).toEqual([]);
    });
  });

  describe("desktop build (fake bridge, HTTP to the tenant)", () => {
    test("update available: the updater's offer, installed, then a restart", async () => {
      await th.tenant.setUpdateFeed({ document: release({ [APPIMAGE_KEY]: "Tavrin_0.4.0.AppImage" }) });
      const { page, bridge } = await open("mountUpdatesPanel", DESKTOP);
      expect(await settledPanel(page)).toMatchObject({
        app: "0.3.12",
        latest: "0.4.0",
        platform: `Linux ${ARCH} AppImage — updater package in feed`,
        message: "Version 0.4.0 is available. This app is 0.3.12.",
        install: "Update to 0.4.0",
        error: null,
        downloads: null,
      });
      await page.getByTestId(PANEL_IDS.install).click();
      await expect.poll(() => cmds(bridge)).toContain("plugin:process|restart");
      const calls = (await bridge!.calls()).filter((c) => c.cmd.startsWith("plugin:updater") || c.cmd === "plugin:process|restart" || c.cmd === "host_http_request");
      expect(calls.map((c) => [c.cmd, c.cmd === "host_http_request" ? (c.args.request as HostHttpRequest).url : c.args])).toEqual([
        ["host_http_request", `https://${UPDATE_HOST}${FEED_PATH}`],
        ["plugin:updater|check", {}],
        ["plugin:updater|download_and_install", { id: 3 }],
        ["plugin:process|restart", {}],
      ]);
      expect(await page.getByTestId(PANEL_IDS.install).textContent()).toBe("Installing…");
    });

    test("a refused install shows why and where to download instead", async () => {
      await th.tenant.setUpdateFeed({ document: release({ [APPIMAGE_KEY]: "Tavrin_0.4.0.AppImage" }) });
      const { page, bridge } = await open("mountUpdatesPanel", {
        ...DESKTOP,
        "plugin:updater|download_and_install": { err: "signature verification failed: the signature does not match the package" },
      });
      await settledPanel(page);
      await page.getByTestId(PANEL_IDS.install).click();
      await page.waitForFunction((id) => document.querySelector(`[data-testid="${id}"]`) !== null, PANEL_IDS.downloads);
      expect(await settledPanel(page)).toMatchObject({
        error: `The published package failed signature verification. Download it from ${UPDATE_HOST}/platform instead.`,
        install: "Update to 0.4.0",
      });
      await page.getByTestId(PANEL_IDS.downloads).click();
      await expect.poll(async () => (await bridge!.calls()).filter((c) => c.cmd === "plugin:opener|open_url").map((c) => c.args)).toEqual([
        { url: `https://${UPDATE_HOST}/platform/` },
      ]);
      expect(await cmds(bridge)).not.toContain("plugin:process|restart");
    });

    test("204: up to date, the latest being this version, without asking the updater", async () => {
      const { page, bridge } = await open("mountUpdatesPanel", DESKTOP);
      expect(await settledPanel(page)).toMatchObject({
        latest: "0.3.12",
        message: "You're up to date. This app is 0.3.12; latest published is 0.3.12.",
        error: null,
        install: null,
      });
      expect(await cmds(bridge)).not.toContain("plugin:updater|check");
    });

    test.each([
      ["HTTP 500", { status: 500 }, "Update feed returned HTTP 500"],
      ["no platforms", { document: { version: "0.4.0", notes: "x" } }, "Update feed is missing platforms"],
    ] as const)("%s fails the check", async (_, answer, text) => {
      await th.tenant.setUpdateFeed(answer);
      const { page, bridge } = await open("mountUpdatesPanel", DESKTOP);
      expect(await settledPanel(page)).toMatchObject({ latest: "Unavailable", error: text, install: null, notes: null });
      expect(await cmds(bridge)).not.toContain("plugin:updater|check");
    });

    test("the title bar: a drag when pressed and moved, one maximise per double click, none from the buttons", async () => {
      const { page, bridge } = await open("mountWindowChrome", {
        "plugin:window|is_maximized": { ok: false },
        "plugin:window|set_title": { ok: null },
        "plugin:window|start_dragging": { ok: null },
        "plugin:window|toggle_maximize": { ok: null },
        "plugin:window|close": { ok: null },
        "plugin:window|start_resize_dragging": { ok: null },
      });
      await page.getByTestId("app-top-chrome-drag-spacer").dblclick();
      const title = (await page.getByTestId("app-title").boundingBox())!;
      await page.mouse.move(title.x + 5, title.y + 5);
      await page.mouse.down();
      await page.mouse.move(title.x + 60, title.y + 40, { steps: 5 });
      await page.mouse.up();
      await page.getByTestId("window-close").dblclick();
      await page.getByTestId("window-resize-e").click();
      await expect.poll(() => cmds(bridge)).toContain("plugin:window|start_resize_dragging");
      const windowCalls = (await bridge!.calls()).filter((c) => c.cmd !== "plugin:window|is_maximized").map((c) => c.cmd);
      expect(windowCalls).toEqual([
        "plugin:window|set_title",
        "plugin:window|toggle_maximize",
        "plugin:window|start_dragging",
        "plugin:window|close",
        "plugin:window|close",
        "plugin:window|start_resize_dragging",
      ]);
    });
  });
});
