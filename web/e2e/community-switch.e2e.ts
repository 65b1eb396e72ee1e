// Switching between two communities of the test tenant domain (remote mode, each with its own
// relay, channels and directory) on the application page: the membership gate and its screens, the
// join dialog, the switch overlay, removing the active community from the settings, and that
// nothing of one community shows or is asked for on the other.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { pauseClock } from "./support/clock";
import { pagePubkey, startAppPage, type RunningAppPage } from "./support/app-page";
import type { Tenant } from "./support/tenant";

const WAIT = { timeout: 30_000 };

let rig: RunningAppPage;
let a: Tenant;
let b: Tenant;

beforeAll(async () => {
  rig = await startAppPage(["team-a.tavrin.test", "team-b.tavrin.test"]);
  ({ a, b } = rig);
}, 180_000);
afterAll(async () => {
  await rig?.close();
});
beforeEach(async () => {
  await Promise.all([a.reset(), b.reset()]);
  await a.makeGroup({ id: "a-general", name: "a-general", owner: "alice" });
  await b.makeGroup({ id: "b-general", name: "b-general", owner: "bob" });
});

/**
 * The app with A and B registered, A active, opened at `path`. The member key is made by a first
 * load; `seed` then sets up the directories for it, and the app starts again as the member would.
 */
async function openApp(path: string, seed: (pubkey: string) => Promise<unknown>): Promise<{ page: Page; pubkey: string }> {
  const page = await rig.open("/#/settings");
  const pubkey = await pagePubkey(page);
  await seed(pubkey);
  // Another address than the first load's (not a fragment of it): the page loads again.
  await page.goto(`${rig.server.origin}${path}`);
  return { page, pubkey };
}

const channels = (page: Page) =>
  page.locator('[data-testid^="channel-row-"]').evaluateAll((rows) => rows.map((row) => row.getAttribute("data-testid")!.slice("channel-row-".length)));
const shown = (page: Page, id: string) => page.waitForSelector(`[data-testid="${id}"]`, { ...WAIT, state: "attached" });
const gone = (page: Page, id: string) => page.waitForSelector(`[data-testid="${id}"]`, { ...WAIT, state: "detached" });
const text = (page: Page, id: string) => page.locator(`[data-testid="${id}"]`).textContent();
const channelShown = (page: Page, name: string) => shown(page, `channel-row-${name}`);
const community = (page: Page) => text(page, "community-switcher-host");

async function switchTo(page: Page, slug: string): Promise<void> {
  await page.click('[data-testid="community-switcher-current"]');
  await page.click(`[data-testid="community-switcher-option-${slug}"]`);
}

describe("community switching against two remote communities", () => {
  test("a member of A reaches A; B's join link asks for an invite (wrong code, right code); A → B → A never mixes the two", async () => {
    const { page, pubkey } = await openApp("/", async (key) => {
      await a.directorySeed({ members: [{ pubkey: key, appRole: "admin" }] });
      await b.directorySeed({
        members: [],
        invites: [{ email: "erin@example.com", appRole: "sales", code: "JOINB123", expiresAt: new Date(Date.now() + 86_400_000).toISOString() }],
      });
    });
    await channelShown(page, "a-general");
    expect(await channels(page)).toEqual(["a-general"]);

    // A join link in the hash of a route: not a member of B, its directory answers 404, and the
    // join dialog cannot be dismissed.
    const rosterOf = async (t: Tenant) => (await t.directoryRequests({ route: "GET /members/roster" })).length;
    const aRosters = await rosterOf(a);
    await page.evaluate(() => {
      window.location.hash = "#/pulse?host=team-b.tavrin.test";
    });
    await shown(page, "community-onboarding");
    expect((await b.directoryRequests({ route: "GET /members/me" })).map((r) => r.status)).toContain(404);
    expect(await page.locator('[data-testid="onboarding-dismiss"]').count()).toBe(0);
    expect(await page.locator('[data-testid="onboarding-community-host"]').inputValue()).toBe("team-b.tavrin.test");
    expect(await community(page)).toBe("team-b.tavrin.test");
    expect(await channels(page)).not.toContain("a-general");

    await page.fill('[data-testid="onboarding-invite-code"]', "wrong1");
    await page.press('[data-testid="onboarding-invite-code"]', "Enter");
    await page.waitForFunction(() => document.querySelector('[data-testid="onboarding-error"]')?.textContent?.startsWith("Invite not found on team-b.tavrin.test."), null, WAIT);

    await page.fill('[data-testid="onboarding-invite-code"]', "joinb123");
    await page.click('[data-testid="onboarding-submit"]');
    await gone(page, "community-onboarding");
    await channelShown(page, "b-general");
    await gone(page, "membership-gate-loading");
    expect(await channels(page)).toEqual(["b-general"]);
    const invite = (await b.directory()).invites.find((i) => i.code === "JOINB123");
    expect(invite?.redeemedAt).toEqual(expect.any(String));
    expect((await b.directory()).members.find((m) => m.pubkey === pubkey)).toMatchObject({ appStatus: "active", appRole: "sales" });
    // Nothing of B's went to A: no chat connection, no roster (the switcher may still ask A's
    // directory whether the member belongs there).
    expect(await a.connections({ open: true })).toEqual([]);
    expect(await rosterOf(a)).toBe(aRosters);

    // Through the switcher, the whole shell is new for each community.
    const bRosters = await rosterOf(b);
    // The overlay may stand for a few frames only (A's last state is at hand): note what it said.
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { switchOverlayTexts: string[] }).switchOverlayTexts = seen;
      new MutationObserver(() => {
        const overlay = document.querySelector('[data-testid="community-switch-loading"]');
        if (overlay?.textContent && !seen.includes(overlay.textContent)) seen.push(overlay.textContent);
      }).observe(document.body, { childList: true, subtree: true, characterData: true });
    });
    await switchTo(page, "team-a");
    await gone(page, "community-switch-loading");
    const overlayTexts = await page.evaluate(() => (window as unknown as { switchOverlayTexts: string[] }).switchOverlayTexts);
    expect(overlayTexts.some((t) => t.includes("Opening team-a.tavrin.test…"))).toBe(true);
    await channelShown(page, "a-general");
    expect(await channels(page)).toEqual(["a-general"]);
    await expect.poll(() => b.connections({ open: true })).toEqual([]);
    expect(await rosterOf(b)).toBe(bRosters);
    await switchTo(page, "team-b");
    await channelShown(page, "b-general");
    expect(await channels(page)).toEqual(["b-general"]);
    await page.context().close();
  }, 120_000);

  test("a directory failure (500) shows the error screen; retry asks again; 'Join with invite code' opens the dialog", async () => {
    const { page } = await openApp("/", async (key) => {
      await a.directorySeed({ members: [{ pubkey: key, appRole: "admin" }] });
      // Every asker fails until the script is taken away (the shell's membership and the switcher's).
      await a.directoryScript({ route: "GET /members/me", status: 500, body: { error: "upstream down" } });
    });
    await shown(page, "membership-gate-error");
    expect(await text(page, "membership-gate-error-message")).toBe("upstream down");
    await a.directoryUnscript();
    await page.click('[data-testid="membership-gate-retry"]');
    await channelShown(page, "a-general");
    await gone(page, "membership-gate-error");

    await a.directoryScript({ route: "GET /members/me", status: 500, body: {} });
    await page.reload();
    await shown(page, "membership-gate-error");
    // An answer without a text of its own: the directory client's.
    expect(await text(page, "membership-gate-error-message")).toBe("Directory request failed (500)");
    await page.click('[data-testid="membership-gate-join"]');
    await shown(page, "community-onboarding");
    expect(await page.evaluate(() => window.location.hash)).toBe("#/join");
    await a.directoryUnscript();
    await page.context().close();
  }, 120_000);

  test("a join link in the address query prefills the dialog, switches to its community, and stays gone after dismissal", async () => {
    const { page } = await openApp("/?code=lnk42&host=team-b.tavrin.test", (key) =>
      Promise.all([a.directorySeed({ members: [{ pubkey: key, appRole: "admin" }] }), b.directorySeed({ members: [{ pubkey: key, appRole: "support" }] })]),
    );
    await shown(page, "community-onboarding");
    expect(await page.locator('[data-testid="onboarding-invite-code"]').inputValue()).toBe("LNK42");
    expect(await page.locator('[data-testid="onboarding-community-host"]').inputValue()).toBe("team-b.tavrin.test");
    expect(await community(page)).toBe("team-b.tavrin.test");

    await page.click('[data-testid="onboarding-dismiss"]');
    await gone(page, "community-onboarding");
    expect(await page.evaluate(() => window.location.search)).toBe("");
    // A route change reads the address again: nothing brings the dialog back.
    await page.evaluate(() => {
      window.location.hash = "#/pulse";
    });
    await channelShown(page, "b-general");
    expect(await page.locator('[data-testid="community-onboarding"]').count()).toBe(0);
    expect(await channels(page)).toEqual(["b-general"]);
    await page.context().close();
  }, 120_000);

  test("removing the active community in the settings switches to the next listed one: its channels only, the old one's connection gone", async () => {
    const { page } = await openApp("/", (key) =>
      Promise.all([a.directorySeed({ members: [{ pubkey: key, appRole: "admin" }] }), b.directorySeed({ members: [{ pubkey: key, appRole: "admin" }] })]),
    );
    await channelShown(page, "a-general");
    await page.evaluate(() => {
      window.location.hash = "#/settings?section=hosted-communities";
    });
    await shown(page, "hosted-community-active-team-a");
    await shown(page, "hosted-community-remove-team-b");
    await page.click('[data-testid="hosted-community-remove-team-a"]');
    await gone(page, "community-switch-loading");
    expect(await page.evaluate(() => window.location.hash)).toBe("#/");
    await channelShown(page, "b-general");
    expect(await channels(page)).toEqual(["b-general"]);
    expect(await community(page)).toBe("team-b.tavrin.test");
    const registry = await page.evaluate(() => JSON.parse(localStorage.getItem("platform-host-registry") ?? "{}") as { hosts: { host: string }[]; activeHostOrigin: string });
    expect(registry.activeHostOrigin).toBe("https://team-b.tavrin.test");
    expect(registry.hosts.map((h) => h.host)).not.toContain("team-a.tavrin.test");
    // A's chat connection is gone with its shell.
    await expect.poll(() => a.connections({ open: true }), WAIT).toEqual([]);
    await page.context().close();
  }, 120_000);

  test("a change that does not settle shows the time-out line at 15 s on the page's clock; retry reaches the workspace", async () => {
    const { page } = await openApp("/", (key) =>
      Promise.all([a.directorySeed({ members: [{ pubkey: key, appRole: "admin" }] }), b.directorySeed({ members: [{ pubkey: key, appRole: "admin" }] })]),
    );
    await channelShown(page, "a-general");
    // B's relay never asks the first connection to log in: the change to B cannot settle.
    await b.challengeFault({ action: "withhold", times: 1 });
    // The page's clock stands still from here on, so the 15 s are counted only in the steps below
    // (left running with the real one, a slow load of the gate would count towards them).
    await page.clock.install();
    await pauseClock(page);
    await page.evaluate(() => {
      window.location.hash = "#/pulse?host=team-b.tavrin.test";
    });
    await shown(page, "membership-gate-loading");
    expect(await text(page, "membership-gate-loading")).toContain("Opening team-b.tavrin.test…");
    await page.clock.runFor(14_000);
    expect(await page.locator('[data-testid="membership-gate-timeout"]').count()).toBe(0);
    await page.clock.runFor(1_500);
    await shown(page, "membership-gate-timeout");
    expect(await page.locator('[data-testid="channel-row-b-general"], [data-testid="channel-row-a-general"]').count()).toBe(0);

    await page.clock.resume();
    await page.click('[data-testid="membership-gate-timeout-retry"]');
    await page.clock.runFor(5_000);
    await channelShown(page, "b-general");
    await gone(page, "membership-gate-loading");
    expect(await channels(page)).toEqual(["b-general"]);
    await page.context().close();
  }, 120_000);
});
