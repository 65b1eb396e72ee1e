// The member's appearance on the document element in Chromium: the built page applies the stored
// appearance before React renders and follows the system's colour scheme only in "system" colour
// mode; on the harness page the applier follows a community switch to that community's own
// appearance.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startBuiltPage, type BuiltPage } from "./support/built-page";
import { startHarnessPage, type RunningHarness } from "./support/harness";

const settings = (appearance: Record<string, unknown>) => JSON.stringify({ appearance });
const isDark = (page: Page) => page.evaluate(() => document.documentElement.classList.contains("dark"));

async function storeSettings(page: Page, text: string): Promise<void> {
  await page.addInitScript((value) => {
    if (sessionStorage.getItem("tavrin-e2e-stored") === null) {
      localStorage.setItem("platform-settings", value);
      sessionStorage.setItem("tavrin-e2e-stored", "1");
    }
  }, text);
}

describe("appearance of the built page", { timeout: 60_000 }, () => {
  let rig: BuiltPage;
  beforeAll(async () => {
    rig = await startBuiltPage();
  });
  afterAll(async () => {
    await rig?.close();
  });

  async function open(stored: string, scheme: "light" | "dark"): Promise<Page> {
    const page = await (await rig.chromium.browser.newContext({ colorScheme: scheme })).newPage();
    await storeSettings(page, stored);
    // The document element as it is when the boot marks the appearance phase: after the stored
    // appearance was applied, before React rendered anything.
    await page.addInitScript(() => {
      const setAttribute = Element.prototype.setAttribute;
      Element.prototype.setAttribute = function (name: string, value: string) {
        setAttribute.call(this, name, value);
        if (this === document.documentElement && name === "data-boot-phase" && value === "appearance") {
          const root = document.documentElement;
          (window as unknown as { atAppearance: unknown }).atAppearance = {
            rendered: document.getElementById("root")?.childElementCount ?? -1,
            dark: root.classList.contains("dark"),
            theme: root.getAttribute("data-kavel-theme"),
            fontSize: root.getAttribute("data-font-size"),
            density: root.getAttribute("data-conversation-density"),
            primary: root.style.getPropertyValue("--primary"),
          };
        }
      };
    });
    await page.goto(rig.server.origin);
    await page.getByTestId("app-sidebar").waitFor();
    return page;
  }

  test("the stored appearance is on the document element before React's first render", async () => {
    const page = await open(settings({ theme: "ocean", colorMode: "dark", accentColor: "#ff0000", fontSize: "larger", threadLayout: "compact" }), "light");
    expect(await page.evaluate(() => (window as unknown as { atAppearance: unknown }).atAppearance)).toEqual({
      rendered: 0,
      dark: true,
      theme: null,
      fontSize: "larger",
      density: "compact",
      primary: "0 100% 50%",
    });
    await page.context().close();
  });

  test("in system colour mode a flip of the system's scheme re-applies; in dark mode it does not", async () => {
    const system = await open(settings({ theme: "kavel", colorMode: "system" }), "light");
    expect(await isDark(system)).toBe(false);
    await system.emulateMedia({ colorScheme: "dark" });
    await expect.poll(() => isDark(system), { timeout: 10_000 }).toBe(true);
    await system.evaluate(() => document.documentElement.removeAttribute("data-font-size"));
    await system.emulateMedia({ colorScheme: "light" });
    await expect.poll(() => isDark(system), { timeout: 10_000 }).toBe(false);
    expect(await system.evaluate(() => document.documentElement.getAttribute("data-font-size"))).toBe("default");
    await system.context().close();

    // A re-application would write the attributes again: one taken away shows whether it came.
    const dark = await open(settings({ theme: "kavel", colorMode: "dark" }), "dark");
    await dark.evaluate(() => document.documentElement.removeAttribute("data-font-size"));
    await dark.emulateMedia({ colorScheme: "light" });
    await dark.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 200))));
    expect(await isDark(dark)).toBe(true);
    expect(await dark.evaluate(() => document.documentElement.hasAttribute("data-font-size"))).toBe(false);
    await dark.context().close();
  });
});

describe("appearance after a community switch", { timeout: 60_000 }, () => {
  let rig: RunningHarness;
  beforeAll(async () => {
    rig = await startHarnessPage();
  }, 120_000);
  afterAll(async () => {
    await rig?.close();
  });

  test("with per-community appearance the switched-to community's own theme is applied", async () => {
    const page = await (await rig.chromium.browser.newContext({ colorScheme: "light" })).newPage();
    await page.goto(`${rig.server.origin}/`);
    await page.waitForFunction(() => window.platformReady === true);
    const [home, north] = await page.evaluate(() => {
      const p = window.platform;
      const start = p.getHostRegistry().activeHostOrigin;
      const other = p.registerCommunity({ slug: "north" }).hostOrigin;
      p.updateSettings({
        appearance: { ...p.getSettings().appearance, appearanceScope: "community", colorMode: "light" },
        appearanceByHost: { [other]: { colorMode: "dark", theme: "ocean", accentColor: "#808080" } },
      });
      window.mountAppearance();
      return [start, other];
    });
    const state = () =>
      page.evaluate(() => [document.documentElement.classList.contains("dark"), document.documentElement.style.getPropertyValue("--ring")]);
    await expect.poll(state).toEqual([false, ""]);
    await page.evaluate((origin) => window.platform.switchCommunity(origin), north);
    await expect.poll(state).toEqual([true, "243 73% 50%"]);
    await page.evaluate((origin) => window.platform.switchCommunity(origin), home);
    await expect.poll(state).toEqual([false, ""]);
    await page.context().close();
  });
});
