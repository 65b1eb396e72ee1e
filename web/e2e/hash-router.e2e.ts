import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type RunningBrowser } from "./support/browser";
import { serveDirectory, type RunningServer } from "./support/static-server";
import { buildHarness, type BuiltHarness } from "./support/harness";

// The hash router in Chromium, through a test-only mount on the harness page.

interface Shown {
  pathname: string;
  route: { view: string; channelId: string | null; settingsSection: string };
}

describe("hash router in Chromium", () => {
  let harness: BuiltHarness;
  let server: RunningServer;
  let chromium: RunningBrowser;

  beforeAll(async () => {
    harness = await buildHarness();
    server = await serveDirectory(harness.dir);
    chromium = await launchChromium();
  });
  afterAll(async () => {
    await chromium?.close();
    await server?.close();
    await harness?.remove();
  });

  async function openRouter(hash: string): Promise<{ page: Page; errors: string[] }> {
    const context = await chromium.browser.newContext();
    const page = await context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(`${server.origin}/${hash}`);
    await page.waitForFunction(() => window.platformReady === true);
    await page.evaluate(() => window.mountRouterProbe());
    await page.waitForFunction(() => window.router !== undefined);
    return { page, errors };
  }

  async function shown(page: Page): Promise<Shown> {
    return JSON.parse(await page.getByTestId("router-state").innerText()) as Shown;
  }

  async function until(page: Page, view: string, channelId: string | null = null): Promise<Shown> {
    await page.waitForFunction(
      ([view, channelId]) => {
        const text = document.querySelector('[data-testid="router-state"]')?.textContent ?? "{}";
        const { route } = JSON.parse(text) as Partial<Shown>;
        return route?.view === view && route.channelId === channelId;
      },
      [view, channelId] as const,
    );
    return shown(page);
  }

  test("back and forward move between the routes navigated to", async () => {
    const { page, errors } = await openRouter("#/");
    await page.evaluate(() => window.router!.navigate("channel", { channelId: "general chat" }));
    expect(await until(page, "channel", "general chat")).toMatchObject({ pathname: "/channels/general%20chat" });
    await page.evaluate(() => window.router!.navigate("settings", { settingsSection: "voice" }));
    expect((await until(page, "settings")).route.settingsSection).toBe("voice");
    const entries = await page.evaluate(() => history.length);
    await page.evaluate(() => window.router!.navigate("settings", { settingsSection: "voice" }));
    expect(await page.evaluate(() => history.length)).toBe(entries);

    await page.goBack();
    await until(page, "channel", "general chat");
    await page.goBack();
    await until(page, "home");
    await page.goForward();
    await until(page, "channel", "general chat");
    await page.goForward();
    await until(page, "settings");

    await page.evaluate(() => window.router!.closeSettings());
    expect(await until(page, "channel", "general chat")).toMatchObject({ pathname: "/channels/general%20chat" });
    expect(page.url()).toBe(`${server.origin}/#/channels/general%20chat`);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test("an address with escapes that do not decode is read as written, without an error", async () => {
    const { page, errors } = await openRouter("#/channels/%E0%A4");
    expect(await until(page, "channel", "%E0%A4")).toMatchObject({ pathname: "/channels/%E0%A4" });
    await page.evaluate(() => {
      location.hash = "#/bots/%ZZ";
    });
    await page.waitForFunction(() => document.querySelector('[data-testid="router-state"]')?.textContent?.includes('"botId":"%ZZ"'));
    await page.reload();
    await page.waitForFunction(() => window.platformReady === true);
    await page.evaluate(() => window.mountRouterProbe());
    await page.waitForFunction(() => document.querySelector('[data-testid="router-state"]')?.textContent?.includes('"botId":"%ZZ"'));
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
