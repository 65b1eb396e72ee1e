// The agent's computer desk on the application page, in Chromium against a remote-mode test
// community whose directory mints pool desks on the build's isolated-computer host (a name of the
// test tenant domain the browser reaches at the tenant): in the built-in agent's conversation the
// desk's stand-in viewer loads in the foreign-frame sandbox and goes live by its messages, the
// member takes control and hands it back, a refused mint shows its text, a viewer that never
// reports is reloaded once and then fails, one that moves elsewhere stays connecting, and "Sleep"
// mints a fresh desk.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { pagePubkey, startAppPage, type RunningAppPage } from "./support/app-page";
import type { Tenant } from "./support/tenant";

const DESK_HOST = "computer.tavrin.test";
const WAIT = { timeout: 30_000 };
const byId = (id: string) => `[data-testid="${id}"]`;
const VIEWER = byId("computer-desktop-viewer");

let rig: RunningAppPage;
let a: Tenant;
let b: Tenant;

beforeAll(async () => {
  rig = await startAppPage(["desk-a.tavrin.test", "desk-b.tavrin.test"], { isolatedComputerHost: DESK_HOST });
  ({ a, b } = rig);
}, 180_000);
afterAll(async () => {
  await rig?.close();
});
beforeEach(async () => {
  await a.reset();
  await a.directorySeed({ computerHost: DESK_HOST });
  await a.startService({ name: "harness" });
});

/** The built-in agent's conversation with its computer panel open, for a member of the community. */
async function openDesk(setup?: (page: Page) => Promise<void>): Promise<Page> {
  const page = await rig.open("/#/settings", { communities: [a], setup });
  const pubkey = await pagePubkey(page);
  await a.directorySeed({ members: [{ pubkey, appRole: "member", displayName: "Ana Ruiz" }] });
  // Reloaded as a member on the settings route (which asks for no desk), then into the
  // conversation: one desk is minted, for this page.
  await page.reload();
  await page.waitForSelector(byId("app-sidebar"), WAIT);
  await page.evaluate(() => (window.location.hash = "#/channels/zezi-voz"));
  await page.click(byId("desk-computer-toggle"), WAIT);
  await page.waitForSelector(`${byId("computer-panel")}[data-expanded="true"]`, WAIT);
  return page;
}

const attribute = (page: Page, selector: string, name: string) => page.getAttribute(selector, name);
const streamIs = (page: Page, stream: string) => page.waitForSelector(`[data-desk-stream="${stream}"]`, WAIT);

describe("the pool desk in the built-in agent's conversation", () => {
  test("minted for the member, loaded with the viewer's parameters in the foreign-frame sandbox, live; take control and hand back", async () => {
    const page = await openDesk();
    // The panel opens before the directory has minted the desk it asked for.
    await expect.poll(async () => (await a.directory()).computerSessions.length, WAIT).toBe(1);
    const [session] = (await a.directory()).computerSessions;
    expect(session).toMatchObject({ botId: "zezi-voz", botInstanceId: "zezi-voz", shared: false });
    const [load] = await a.viewerRequests({ where: "pool", count: 1 });
    expect(load).toMatchObject({ host: DESK_HOST, path: `/s/${session!.id}/desktop/vnc.html`, sessionId: session!.id });
    expect(load!.query).toEqual({
      session_token: session!.token,
      autoconnect: "true",
      reconnect: "true",
      reconnect_delay: "2000",
      resize: "scale",
      path: `s/${session!.id}/desktop/websockify`,
    });
    expect(await attribute(page, VIEWER, "sandbox")).toBe("allow-scripts allow-same-origin allow-forms allow-popups");
    expect(await attribute(page, VIEWER, "src")).toMatch(new RegExp(`^https://${DESK_HOST.replace(/\./g, "\\.")}/s/${session!.id}/desktop/vnc\\.html\\?`));

    await streamIs(page, "live");
    expect(await page.textContent(byId("computer-status-label"))).toBe("Desktop live");
    expect(await page.textContent(byId("computer-panel-subtitle"))).toBe(`Host pool · ${DESK_HOST}`);
    // The desk's harness is the pool session's, behind its token.
    const [health] = await a.requests({ path: `/s/${session!.id}/harness/api/health`, count: 1 });
    expect(health!.query).toContain(`session_token=${session!.token}`);

    await page.click(byId("computer-take-control"));
    await page.waitForSelector('[data-desk-interactive="true"]', WAIT);
    expect(await attribute(page, byId("computer-control-status"), "data-holder")).toBe("human");
    expect(await attribute(page, VIEWER, "allow")).toBe("clipboard-read; clipboard-write");
    await page.click(byId("computer-hand-back"));
    await page.waitForSelector('[data-desk-interactive="false"]', WAIT);
    expect(await page.locator(byId("desk-input-blocker")).count()).toBe(1);
    // The shell's polling never reloaded the frame.
    expect(await a.viewerRequests({ where: "pool" })).toHaveLength(1);
    await page.context().close();
  }, 90_000);

  test("a queued account: the limit's text on the desk and in the banner, and the status 'Host mint failed'", async () => {
    await a.directoryScript({ route: "POST /computer/session", status: 429, body: { accountCap: { activeDesks: 3, softCap: 2, queuePosition: 4 } } });
    const page = await openDesk();
    const text = "Desk limit reached (3/2) — queue position 4";
    await page.waitForSelector(`${byId("computer-host-error")}:has-text("${text}")`, WAIT);
    expect(await page.textContent(byId("computer-status-label"))).toBe("Host mint failed");
    expect(await page.textContent(byId("channel-open-error"))).toBe(text);
    expect(await page.locator(VIEWER).count()).toBe(0);
    expect(await attribute(page, byId("computer-take-control"), "disabled")).not.toBeNull();
    await page.context().close();
  }, 90_000);

  test("a viewer that never reports is loaded afresh after 12 s and fails 20 s later", async () => {
    await a.viewerSet({ mode: "silent" });
    const page = await openDesk((p) => p.clock.install());
    await a.viewerRequests({ where: "pool", count: 1 });
    await page.clock.fastForward(12_000);
    await a.viewerRequests({ where: "pool", count: 2 });
    expect(await attribute(page, VIEWER, "data-stream")).toBe("connecting");
    await page.clock.fastForward(20_000);
    await page.waitForSelector('[role="alert"][aria-label="Desk connection failed"]', WAIT);
    expect(await attribute(page, byId("computer-control-status"), "data-stream")).toBe("failed");
    expect(await page.textContent(byId("computer-control-status"))).toBe("Desk offline — Reconnect, then Take control.");
    expect(await a.viewerRequests({ where: "pool" })).toHaveLength(2);
    await page.context().close();
  }, 90_000);

  test("a viewer that moves to another origin and posts 'connected' from there stays connecting", async () => {
    await a.viewerSet({ mode: "navigate", elsewhere: `${b.origin}/desk-elsewhere` });
    const page = await openDesk();
    await a.viewerRequests({ where: "pool", count: 1 });
    await b.requests({ path: "/desk-elsewhere", count: 1 });
    // The page elsewhere has posted by the time its load settles; give it a moment more.
    await page.waitForTimeout(1_000);
    expect(await attribute(page, VIEWER, "data-stream")).toBe("connecting");
    expect(await attribute(page, byId("computer-take-control"), "disabled")).not.toBeNull();
    await page.context().close();
  }, 90_000);

  test("Sleep drops the desk and mints a fresh one, which the frame then shows", async () => {
    const page = await openDesk();
    await streamIs(page, "live");
    const [first] = (await a.directory()).computerSessions;
    await page.click(byId("computer-reset-desk"));
    await a.viewerRequests({ where: "pool", count: 2 });
    const sessions = (await a.directory()).computerSessions;
    expect(sessions).toHaveLength(2);
    const second = sessions[1]!;
    expect(second.id).not.toBe(first!.id);
    await page.waitForSelector(`${VIEWER}[src*="/s/${second.id}/desktop/"]`, WAIT);
    await streamIs(page, "live");
    await page.context().close();
  }, 90_000);
});
