// The settings in Chromium on the application page against a test tenant when what they draw goes
// wrong: a directory answering a malformed skills list (entries of the wrong shape, connector types
// that are a text) still shows the good skills; a section that crashes (its code cannot be loaded)
// shows the section's fallback inside the settings, the navigation beside it, and its Reload opens
// the settings at Profile.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { pagePubkey, startAppPage, type RunningAppPage } from "./support/app-page";

const WAIT = { timeout: 20_000 };

let app: RunningAppPage;
beforeAll(async () => {
  app = await startAppPage(["crash.tavrin.test", "crash-b.tavrin.test"]);
}, 180_000);
afterAll(async () => {
  await app?.close();
});

async function openSettings(page: Page, section: string) {
  await page.evaluate((hash) => (window.location.hash = hash), `#/settings?section=${section}`);
  await page.getByTestId("settings-overlay").waitFor(WAIT);
}

describe("settings under bad answers and crashes", { timeout: 120_000 }, () => {
  test("a malformed skills list keeps its good skills; a crashed section shows its fallback; Reload opens Profile", async () => {
    const page = await app.open("/");
    const pubkey = await pagePubkey(page);
    const a = app.a;
    await a.directorySeed({ members: [{ pubkey, email: "ada@ex.com", displayName: "Ada", appRole: "admin" }] });
    await a.directoryScript({
      route: "GET /bots/:bot/skills",
      status: 200,
      body: {
        skills: [
          null,
          { id: "s1", name: "Triage", content: "Look at issues", connectorTypes: "github", enabled: true },
          { id: "s2", name: 5, content: "x" },
          "junk",
          { id: "s3", name: "Tone", content: "Be kind", connectorTypes: ["gmail"], enabled: false },
        ],
      },
    });
    await page.reload();
    await page.getByTestId("app-sidebar").waitFor(WAIT);

    await openSettings(page, "agents");
    await page.getByTestId("settings-skill-s3").waitFor(WAIT);
    expect(await page.getByTestId("settings-skill-s3").textContent()).toContain("Tools: gmail");
    expect(await page.getByTestId("settings-skill-s1").textContent()).toContain("Instructions only");
    expect(await page.getByTestId("settings-skill-s2").count()).toBe(0);
    expect(await page.getByTestId("shell-error-boundary").count()).toBe(0);

    // The tickets section's code fails to load: the section crashes.
    await page.route(/\/assets\/TicketsPanel-[^/]*\.js$/, (route) => route.abort());
    await page.getByTestId("settings-nav-tickets").click();
    const fallback = page.getByTestId("settings-view").getByTestId("shell-error-boundary");
    await fallback.waitFor(WAIT);
    expect(await fallback.textContent()).toContain("This settings section crashed.");
    expect(await page.getByTestId("settings-nav-profile").isVisible()).toBe(true);
    expect(await page.getByText("The shell crashed.", { exact: false }).count()).toBe(0);
    // Another section draws again.
    await page.getByTestId("settings-nav-agents").click();
    await page.getByTestId("settings-skill-s3").waitFor(WAIT);

    await page.getByTestId("settings-nav-tickets").click();
    await fallback.waitFor(WAIT);
    await Promise.all([page.waitForEvent("load"), page.getByTestId("shell-error-boundary-reload").click()]);
    await page.getByTestId("settings-panel-profile").waitFor(WAIT);
    expect(await page.evaluate(() => window.location.hash)).toBe("#/settings?section=profile");
    expect(await page.getByTestId("settings-nav-profile").getAttribute("aria-current")).toBe("page");
  });
});
