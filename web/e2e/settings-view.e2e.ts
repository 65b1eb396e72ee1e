// The settings view in Chromium on the application page (built as shipped with the remote-mode
// test values), opened as a member opens it: "#/settings?section=…" over the shell. On a remote
// community of the test domain the directory's panels load for an admin, Environment reads the
// tenant reachable and the chat connected, and an appearance change reaches the document and
// survives a reload; on a loopback community the member sections are mocks that never ask the
// directory. SETTINGS_SCREENSHOTS=<folder> also saves one section of each navigation group as it
// is checked ("settings-<group>.png").
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { pagePubkey, startAppPage, type RunningAppPage } from "./support/app-page";
import { createTenant, type Tenant } from "./support/tenant";

const WAIT = { timeout: 20_000 };
const SHOTS = process.env.SETTINGS_SCREENSHOTS;
// The section pictured for each navigation group.
const GROUP_SHOTS: Record<string, string> = { appearance: "personal", "community-members": "communities", usage: "bot", compute: "app" };

async function groupShot(page: Page, section: string, prefix = "settings") {
  const group = GROUP_SHOTS[section];
  if (!SHOTS || !group) return;
  await page.waitForTimeout(300);
  await page.screenshot({ path: `${SHOTS}/${prefix}-${group}.png` });
}

async function navIds(page: Page): Promise<string[]> {
  return page.evaluate(() =>
    [...document.querySelectorAll("[data-testid^='settings-nav-']")]
      .map((e) => e.getAttribute("data-testid")!.slice("settings-nav-".length))
      .filter((id) => id !== "version"),
  );
}

async function openSection(page: Page, section: string) {
  await page.getByTestId(`settings-nav-${section}`).click();
  await page.getByTestId(`settings-panel-${section}`).waitFor(WAIT);
  expect(await page.evaluate(() => window.location.hash)).toBe(`#/settings?section=${section}`);
}

/** The number of requests the directory has seen once none came for a while (the shell's own are in). */
async function directorySettled(tenant: Tenant, quietMs = 1_500, limitMs = 20_000): Promise<number> {
  let seen = -1;
  for (const end = Date.now() + limitMs; Date.now() < end; ) {
    const count = (await tenant.directoryRequests()).length;
    if (count === seen) return count;
    seen = count;
    await new Promise((resolve) => setTimeout(resolve, quietMs));
  }
  return seen;
}

/** The settings over the shell at a section, as the address opens them. */
async function openSettings(page: Page, section: string) {
  await page.evaluate((hash) => (window.location.hash = hash), `#/settings?section=${section}`);
  await page.getByTestId("settings-overlay").waitFor(WAIT);
  await page.getByTestId(`settings-panel-${section}`).waitFor(WAIT);
}

let app: RunningAppPage;
let local: Tenant;
beforeAll(async () => {
  [app, local] = await Promise.all([startAppPage(["settings.tavrin.test", "settings-b.tavrin.test"]), createTenant()]);
}, 180_000);
afterAll(async () => {
  await app?.close();
  await local?.close();
});

describe("the settings view on a remote community", { timeout: 90_000 }, () => {
  let page: Page;
  let a: Tenant;
  beforeAll(async () => {
    a = app.a;
    page = await app.open("/");
    const pubkey = await pagePubkey(page);
    await a.directorySeed({ members: [{ pubkey, email: "ada@ex.com", displayName: "Ada", appRole: "admin" }] });
    await page.reload();
    await page.getByTestId("app-sidebar").waitFor(WAIT);
    await page.setViewportSize({ width: 1280, height: 860 });
  }, 90_000);
  afterAll(async () => {
    await page?.context().close();
  });

  // What each directory panel shows once its first answer is in.
  const loaded: Record<string, string> = {
    "community-members": "settings-invite-email",
    plugins: "settings-github-connect",
    integrations: "integrations-list",
    agents: "settings-agents-panel",
    brain: "brain-access-matrix",
  };

  test("every navigation item opens its section, and the directory's panels load", async () => {
    await openSettings(page, "profile");
    const ids = await navIds(page);
    expect(ids).toHaveLength(25);
    for (const section of ids) {
      await openSection(page, section);
      const ready = loaded[section];
      if (ready) await page.getByTestId(ready).first().waitFor(WAIT);
      await groupShot(page, section);
    }
    const routes = (await a.directoryRequests()).map((r) => `${r.method} ${r.path.replace(/\?.*$/, "")}`);
    for (const route of ["GET /directory/invites", "GET /directory/connectors", "GET /directory/brain/access-matrix"]) {
      expect(routes.some((r) => r.startsWith(route)), route).toBe(true);
    }
  });

  test("Environment shows the tenant's URL, that it is reachable and the chat session connected", async () => {
    await openSettings(page, "environment");
    expect(await page.getByTestId("settings-tenant-url").textContent()).toBe(a.url);
    await expect.poll(() => page.getByTestId("settings-relay-liveness").textContent(), WAIT).toBe("Reachable");
    await expect.poll(() => page.getByTestId("settings-relay-status").textContent(), WAIT).toBe("Connected");
  });

  test("appearance reaches the document at once and survives a reload", async () => {
    await openSettings(page, "appearance");
    await page.getByTestId("settings-theme-light").click();
    await page.getByTestId("settings-accent-preset-f23f43").click();
    await page.getByTestId("settings-color-mode-dark").click();
    const documentState = () =>
      page.evaluate(() => ({
        dark: document.documentElement.classList.contains("dark"),
        theme: document.documentElement.getAttribute("data-kavel-theme"),
        primary: document.documentElement.style.getPropertyValue("--primary"),
      }));
    expect(await documentState()).toEqual({ dark: true, theme: null, primary: "359 87% 60%" });
    await page.reload();
    await page.getByTestId("settings-panel-appearance").waitFor(WAIT);
    expect(await documentState()).toEqual({ dark: true, theme: null, primary: "359 87% 60%" });
    expect(await page.getByTestId("settings-accent-preset-f23f43").getAttribute("aria-pressed")).toBe("true");
    // Back to the built-in theme for whoever opens this profile next.
    await page.getByTestId("settings-theme-kavel").click();
    await page.getByTestId("settings-color-mode-system").click();
  });
});

describe("the settings view on a loopback community", { timeout: 90_000 }, () => {
  let page: Page;
  beforeAll(async () => {
    page = await app.open("/", {
      communities: [local],
      // The local desk's viewer, answered here: no fixed port is bound by the test.
      setup: async (p) => {
        await p.route("http://127.0.0.1:6080/**", (route) =>
          route.request().url().endsWith("/vnc.html")
            ? route.fulfill({ status: 200, body: "<html></html>", headers: { "access-control-allow-origin": "*" } })
            : route.abort(),
        );
      },
    });
    await page.getByTestId("app-sidebar").waitFor(WAIT);
    await page.setViewportSize({ width: 1280, height: 860 });
  }, 90_000);
  afterAll(async () => {
    await page?.context().close();
  });

  test("Invites is the mock list and Integrations its paragraph, without a directory call; Usage with a key asks", async () => {
    await openSettings(page, "profile");
    // Once what the shell itself asks the directory is in, only the sections ask: anything new
    // is theirs (the shell's own queries may still be retried or fetched again meanwhile).
    const before = await directorySettled(local);
    const shellAsked = new Set((await local.directoryRequests()).map((r) => `${r.method} ${r.path}`));
    await openSection(page, "community-members");
    await page.getByTestId("settings-members-table").waitFor(WAIT);
    await page.getByTestId("settings-invite-member").fill("Grace");
    await page.getByTestId("settings-invite-member").press("Enter");
    await page.getByTestId("settings-members-table").getByText("Grace").waitFor(WAIT);
    await openSection(page, "integrations");
    expect(await page.getByTestId("settings-panel-integrations").textContent()).toContain(
      "Integrations connect through the Host directory on a remote community.",
    );
    await page.waitForTimeout(500);
    const asked = (await local.directoryRequests()).slice(before).map((r) => `${r.method} ${r.path}`);
    expect(asked.filter((route) => !shellAsked.has(route))).toEqual([]);

    await openSection(page, "usage");
    const [usage] = await local.directoryRequests({ route: "GET /usage/summary", count: 1, timeoutMs: 10_000 });
    expect(usage?.headers["x-platform-pubkey"]).toBe(await pagePubkey(page));
  });

  test("every navigation item opens its section", async () => {
    await openSettings(page, "profile");
    for (const section of await navIds(page)) {
      await openSection(page, section);
      if (section === "community-members") await groupShot(page, section, "settings-loopback");
    }
  });

  test("the local desk reads running when its viewer answers, and not running when it does not", async () => {
    await openSettings(page, "compute");
    await page.getByTestId("settings-desk-source-local").click();
    await expect.poll(() => page.getByTestId("settings-local-desk-status").textContent(), WAIT).toBe("Running on this computer");
    await page.unroute("http://127.0.0.1:6080/**");
    await page.route("http://127.0.0.1:6080/**", (route) => route.abort("connectionrefused"));
    await page.getByTestId("settings-desk-source-host-pool").click();
    await page.getByTestId("settings-desk-source-local").click();
    await expect.poll(() => page.getByTestId("settings-local-desk-status").textContent(), WAIT).toBe(
      "Not running — start computer-desktop on this computer",
    );
    await page.getByTestId("settings-desk-source-host-pool").click();
  });

  test("Escape and Ctrl+, close the settings back to the route they were opened from", async () => {
    await page.evaluate(() => (window.location.hash = "#/pulse"));
    await page.keyboard.press("Control+Comma");
    await page.getByTestId("settings-panel-profile").waitFor(WAIT);
    await page.keyboard.press("Escape");
    await page.getByTestId("settings-overlay").waitFor({ state: "detached", ...WAIT });
    expect(await page.evaluate(() => window.location.hash)).toBe("#/pulse");
    await page.keyboard.press("Control+Comma");
    await page.getByTestId("settings-overlay").waitFor(WAIT);
    await page.keyboard.press("Control+Comma");
    await page.getByTestId("settings-overlay").waitFor({ state: "detached", ...WAIT });
    expect(await page.evaluate(() => window.location.hash)).toBe("#/pulse");
  });
});
