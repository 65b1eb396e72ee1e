// The application page itself, built as shipped with the remote-mode test values, in Chromium
// against two remote test communities: the end-to-end scenarios the desktop suite runs in the real
// window (test/desktop/scenarios), in the same order on one page, then the masked sidebar.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { SCENARIOS, type AppDriver } from "../../test/desktop/scenarios/index.mjs";
import { startAppPage, type RunningAppPage } from "./support/app-page";
import { playwrightApp } from "./support/app-driver";
import type { Tenant } from "./support/tenant";

// APP_SCREENSHOTS=<folder> keeps the scenarios' pictures; otherwise they go with a temporary folder.
const KEPT = process.env.APP_SCREENSHOTS;
const SCREENSHOTS = KEPT ?? mkdtempSync(join(tmpdir(), "tavrin-app-shots-"));

let rig: RunningAppPage;
let a: Tenant;
let b: Tenant;

beforeAll(async () => {
  rig = await startAppPage(["tavrin.test", "team-b.tavrin.test"]);
  ({ a, b } = rig);
}, 180_000);
afterAll(async () => {
  await rig?.close();
  if (!KEPT) rmSync(SCREENSHOTS, { recursive: true, force: true });
});

describe("the end-to-end scenarios on the page", () => {
  let page: Page;
  let app: AppDriver;
  beforeAll(async () => {
    page = await rig.open();
    app = playwrightApp(page, { screenshots: SCREENSHOTS });
    await app.waitFor("app-sidebar");
  });
  afterAll(async () => {
    await page?.context().close();
  });

  for (const scenario of SCENARIOS.filter((s) => !s.runtimes || s.runtimes.includes("chromium"))) {
    test(`${scenario.name}: ${scenario.title}`, () => scenario.run({ app, a, b }), 120_000);
  }

  test("a teammate route that cannot be opened: the banner with the failure's text, and home; the next open clears it", async () => {
    await app.go("#/channels/tenant-member-");
    await app.waitFor("channel-open-error");
    expect(await app.text("channel-open-error")).toBe("Invalid teammate id");
    expect(await page.getByTestId("channel-open-error").getAttribute("role")).toBe("alert");
    await app.waitUntil(`window.location.hash === "#/"`);
    await app.click("channel-row-crew");
    await app.waitGone("channel-open-error");
  }, 60_000);
});

describe("the masked sidebar", () => {
  test("until the relay's channels are in, the sidebar shows skeletons, no bots and no search entries", async () => {
    await a.holdEose({ prefix: "platform-" });
    try {
      const page = await rig.open();
      await page.getByTestId("app-sidebar").waitFor();
      await page.locator('[data-testid="dm-list"] [data-testid="conversations-list-skeleton"]').waitFor();
      await page.locator('[data-testid="stream-list"] [data-testid="conversations-list-skeleton"]').waitFor();
      expect(await page.getByTestId("bot-list").textContent()).toContain("No bots yet");
      expect(await page.locator('[data-testid^="channel-row-"], [data-testid^="person-row-"]').count()).toBe(0);
      await page.keyboard.press("Control+k");
      await page.getByTestId("search-dialog").waitFor();
      expect(await page.locator('[data-testid^="search-result-"]').count()).toBe(0);
      await page.context().close();
    } finally {
      await a.releaseEose();
    }
  }, 60_000);
});
