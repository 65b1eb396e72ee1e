// Switching between two communities of the test tenant domain (remote mode, each with its own
// relay, channels and directory) on the harness page's minimal shell: the membership gate, the
// join dialog, the switch overlay, and that nothing of one community shows or is asked for on the
// other.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type RunningBrowser } from "./support/browser";
import { buildHarness, type BuiltHarness } from "./support/harness";
import { serveDirectory, type RunningServer } from "./support/static-server";
import { tenantBuildValues, tenantCommunity } from "./support/community";
import { createTenant, type Tenant } from "./support/tenant";

const REGISTRY_KEY = "platform-host-registry";
const WAIT = { timeout: 30_000 };

let a: Tenant;
let b: Tenant;
let harness: BuiltHarness;
let server: RunningServer;
let chromium: RunningBrowser;

beforeAll(async () => {
  [a, b] = await Promise.all([createTenant({ host: "team-a.tavrin.test" }), createTenant({ host: "team-b.tavrin.test" })]);
  harness = await buildHarness(tenantBuildValues({ remote: true }));
  server = await serveDirectory(harness.dir);
  chromium = await launchChromium({ hosts: [a, b] });
}, 180_000);
afterAll(async () => {
  await chromium?.close();
  await server?.close();
  await harness?.remove();
  await Promise.all([a?.close(), b?.close()]);
});
beforeEach(async () => {
  await Promise.all([a.reset(), b.reset()]);
  await a.makeGroup({ id: "a-general", name: "a-general", owner: "alice" });
  await b.makeGroup({ id: "b-general", name: "b-general", owner: "bob" });
});

/** The harness page with A and B registered and A active; returns the page and its member key. */
async function openPage(path = "/"): Promise<{ page: Page; pubkey: string }> {
  const page = await (await chromium.browser.newContext()).newPage();
  const hosts = [tenantCommunity(a), tenantCommunity(b)];
  const registry = JSON.stringify({ hosts, activeHostOrigin: hosts[0]!.hostOrigin });
  await page.addInitScript(([key, value]) => {
    if (!localStorage.getItem(key)) localStorage.setItem(key, value);
  }, [REGISTRY_KEY, registry] as const);
  await page.goto(`${server.origin}${path}`);
  await page.waitForFunction(() => window.platformReady === true);
  const { publicKey } = await page.evaluate(() => window.platform.getOrCreateIdentity());
  return { page, pubkey: publicKey };
}

const mount = (page: Page) => page.evaluate(() => window.mountSwitchProbe());
const channels = (page: Page) => page.locator('[data-testid="probe-channel"]').allTextContents();
const shown = (page: Page, id: string) => page.waitForSelector(`[data-testid="${id}"]`, { ...WAIT, state: "attached" });
const gone = (page: Page, id: string) => page.waitForSelector(`[data-testid="${id}"]`, { ...WAIT, state: "detached" });
const text = (page: Page, id: string) => page.locator(`[data-testid="${id}"]`).textContent();

describe("community switching against two remote communities", () => {
  test("a member of A reaches A; B needs an invite (wrong code, right code); A → B → A never mixes the two", async () => {
    const { page, pubkey } = await openPage();
    await a.directorySeed({ members: [{ pubkey, appRole: "admin" }] });
    await b.directorySeed({
      members: [],
      invites: [{ email: "erin@example.com", appRole: "sales", code: "JOINB123", expiresAt: new Date(Date.now() + 86_400_000).toISOString() }],
    });
    await mount(page);
    await shown(page, "probe-workspace-ready");
    expect(await channels(page)).toEqual(["a-general"]);

    const aRequests = (await a.requests()).length;
    await page.click('[data-testid="switch-to-team-b"]');
    expect(await text(page, "community-switch-loading")).toContain("Opening team-b.tavrin.test…");
    await shown(page, "community-onboarding");
    await gone(page, "community-switch-loading");
    // Not a member of B: the dialog cannot be dismissed, and no channel of A shows.
    expect(await page.locator('[data-testid="onboarding-dismiss"]').count()).toBe(0);
    expect(await page.locator('[data-testid="onboarding-community-host"]').inputValue()).toBe("team-b.tavrin.test");
    expect(await channels(page)).not.toContain("a-general");

    await page.fill('[data-testid="onboarding-invite-code"]', "wrong1");
    await page.press('[data-testid="onboarding-invite-code"]', "Enter");
    await page.waitForFunction(() => document.querySelector('[data-testid="onboarding-error"]')?.textContent?.startsWith("Invite not found on team-b.tavrin.test."), null, WAIT);

    await page.fill('[data-testid="onboarding-invite-code"]', "joinb123");
    await page.click('[data-testid="onboarding-submit"]');
    await gone(page, "community-onboarding");
    await shown(page, "probe-workspace-ready");
    await page.waitForFunction(() => document.querySelector('[data-testid="probe-channels"]')?.textContent === "b-general", null, WAIT);
    const invite = (await b.directory()).invites.find((i) => i.code === "JOINB123");
    expect(invite?.redeemedAt).toEqual(expect.any(String));
    expect((await b.directory()).members.find((m) => m.pubkey === pubkey)).toMatchObject({ appStatus: "active", appRole: "sales" });
    // Nothing of B's went to A.
    expect((await a.requests()).slice(aRequests)).toEqual([]);

    const bRequests = (await b.requests()).length;
    await page.click('[data-testid="switch-to-team-a"]');
    expect(await text(page, "community-switch-loading")).toContain("Opening team-a.tavrin.test…");
    await gone(page, "community-switch-loading");
    await shown(page, "probe-workspace-ready");
    expect(await channels(page)).toEqual(["a-general"]);
    expect((await b.requests()).slice(bRequests)).toEqual([]);
    await page.context().close();
  }, 120_000);

  test("a directory failure shows the error screen; retry asks again; 'Join with invite code' opens the dialog", async () => {
    const { page, pubkey } = await openPage();
    await a.directorySeed({ members: [{ pubkey, appRole: "admin" }] });
    await a.directoryScript({ route: "GET /members/me", status: 502, body: { error: "upstream down" }, times: 1 });
    await mount(page);
    await shown(page, "membership-gate-error");
    expect(await text(page, "membership-gate-error-message")).toBe("upstream down");
    await page.click('[data-testid="membership-gate-retry"]');
    await shown(page, "probe-workspace-ready");
    await gone(page, "membership-gate-error");

    await a.directoryScript({ route: "GET /members/me", status: 502, body: { error: "upstream down" }, times: 1 });
    await page.click('[data-testid="switch-to-team-a"]');
    await shown(page, "membership-gate-error");
    await page.click('[data-testid="membership-gate-join"]');
    await shown(page, "community-onboarding");
    expect(await page.evaluate(() => window.location.hash)).toBe("#/join");
    await page.context().close();
  }, 120_000);

  test("a join link in the address query prefills the dialog, switches to its community, and stays gone after dismissal", async () => {
    const { page, pubkey } = await openPage("/?code=lnk42&host=team-b.tavrin.test");
    await Promise.all([
      a.directorySeed({ members: [{ pubkey, appRole: "admin" }] }),
      b.directorySeed({ members: [{ pubkey, appRole: "support" }] }),
    ]);
    await mount(page);
    await shown(page, "community-onboarding");
    expect(await page.locator('[data-testid="onboarding-invite-code"]').inputValue()).toBe("LNK42");
    expect(await page.locator('[data-testid="onboarding-community-host"]').inputValue()).toBe("team-b.tavrin.test");
    expect(await page.locator('[data-testid="probe-shell"]').getAttribute("data-community")).toBe("team-b.tavrin.test");

    await page.click('[data-testid="onboarding-dismiss"]');
    await gone(page, "community-onboarding");
    expect(await page.evaluate(() => window.location.search)).toBe("");
    // A route change reads the address again: nothing brings the dialog back.
    await page.evaluate(() => {
      window.location.hash = "#/settings";
    });
    await shown(page, "probe-workspace-ready");
    expect(await page.locator('[data-testid="community-onboarding"]').count()).toBe(0);
    expect(await channels(page)).toEqual(["b-general"]);
    await page.context().close();
  }, 120_000);

  test("a change that does not settle shows the time-out line at 15 s; retry reaches the workspace", async () => {
    const { page, pubkey } = await openPage("/?host=team-b.tavrin.test");
    await Promise.all([
      a.directorySeed({ members: [{ pubkey, appRole: "admin" }] }),
      b.directorySeed({ members: [{ pubkey, appRole: "admin" }] }),
    ]);
    // B's relay never asks the first connection to log in: the change to B cannot settle.
    await b.challengeFault({ action: "withhold", times: 1 });
    const started = Date.now();
    await mount(page);
    await shown(page, "membership-gate-loading");
    expect(await text(page, "membership-gate-loading")).toContain("Opening team-b.tavrin.test…");
    await shown(page, "membership-gate-timeout");
    expect(Date.now() - started).toBeGreaterThanOrEqual(14_000);
    expect(await page.locator('[data-testid="probe-channel"]').count()).toBe(0);

    await page.click('[data-testid="membership-gate-timeout-retry"]');
    await shown(page, "probe-workspace-ready");
    await gone(page, "membership-gate-loading");
    expect(await channels(page)).toEqual(["b-general"]);
    await page.context().close();
  }, 120_000);
});
