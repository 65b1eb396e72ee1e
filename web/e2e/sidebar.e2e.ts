// The sidebar on the chat rig, fed by the live chat model of a remote-mode test tenant: the lists,
// presence and unread badges from the relay, Ctrl+K, a right-click leave reaching the relay, the
// community switcher asking each community's directory, the relay line while the login is held
// back, and the update notice in the desktop program (a fake bridge; the tenant as update host).
import { writeFile } from "node:fs/promises";
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import type { HostHttpRequest } from "../src/platform/hostFetch";
import { startChatRig, type RunningChatRig } from "./support/chat-rig";
import { tenantBuildValues } from "./support/community";
import { addFakeBridge } from "./support/fake-bridge-page";
import { createTenant, type Tenant } from "./support/tenant";
import { tenantHostRequest } from "./support/tenant-https";

const UPDATE_HOST = "sidebar-updates.tavrin.test";
const ARCH = process.arch === "arm64" ? "aarch64" : "x86_64";
const WAIT = { timeout: 20_000 };
const DESKTOP_KEY = "d".repeat(64);

let a: Tenant;
let b: Tenant;
let c: Tenant;
let updates: Tenant;
let rig: RunningChatRig;

beforeAll(async () => {
  [a, b, c, updates] = await Promise.all([
    createTenant({ host: "side-a.tavrin.test" }),
    createTenant({ host: "side-b.tavrin.test" }),
    createTenant({ host: "side-c.tavrin.test" }),
    createTenant({ host: UPDATE_HOST }),
  ]);
  rig = await startChatRig([a, b, c, updates], { ...tenantBuildValues({ remote: true }), updateHost: UPDATE_HOST });
}, 180_000);
afterAll(async () => {
  await rig?.close();
  await Promise.all([a?.close(), b?.close(), c?.close(), updates?.close()]);
});
beforeEach(async () => {
  await Promise.all([a.reset(), b.reset(), c.reset(), updates.reset()]);
});

const testId = (page: Page, id: string) => page.locator(`[data-testid="${id}"]`);
const shown = (page: Page, id: string) => testId(page, id).waitFor({ state: "visible", ...WAIT });
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Waits until the text of the element holds the expected one. */
async function textOf(page: Page, id: string, expected: string): Promise<void> {
  await page.waitForFunction(
    ([selector, text]) => document.querySelector(selector)?.textContent?.includes(text) ?? false,
    [`[data-testid="${id}"]`, expected] as const,
    WAIT,
  );
}

describe("the sidebar on the live model", { timeout: 90_000 }, () => {
  test("seeded channels, people and bots; a badge from another member; Ctrl+K jumps; leave reaches the relay", async () => {
    const { page, pubkey } = await rig.open({ communities: [a], screen: "sidebar" });
    await a.publish({ as: "alice", kind: 0, content: JSON.stringify({ name: "alice", display_name: "Alice Moreau" }) });
    await a.makeGroup({ id: "general", name: "general", owner: "alice", members: ["alice", "bob", pubkey] });
    await a.makeGroup({ id: "design", name: "design", owner: "alice", members: ["alice", "bob", pubkey] });
    await a.makeGroup({ id: "dm-alice", name: "dm-alice", channelType: "dm", visibility: "private", owner: "alice", members: ["alice", pubkey] });

    await shown(page, "channel-row-general");
    await shown(page, "channel-row-design");
    await shown(page, "bot-row-ostra");
    await shown(page, "person-row-alice-moreau");
    // Presence is not stored by the relay: it reaches the member only once the subscription runs.
    const away = '[data-testid="person-presence-alice-moreau"][data-presence="away"]';
    for (let i = 0; i < 40 && (await page.locator(away).count()) === 0; i++) {
      await a.publish({ as: "alice", kind: 20001, content: "away" });
      await sleep(500);
    }
    await page.waitForSelector(away, WAIT);
    expect(await testId(page, "unread-badge").count()).toBe(0);

    // The open channel has nothing unread: open another one first. The message comes later than
    // the moment the screen opened, so it counts as unread.
    await page.click('[data-testid="channel-row-general"]');
    await textOf(page, "rig-sidebar-active", "general");
    await sleep(1_100);
    await a.publish({ as: "bob", kind: 9, content: "new mockups are up", tags: [["h", "design"]] });
    await page.waitForSelector('[data-testid="channel-row-design"] [data-testid="unread-badge"]', WAIT);
    expect(await testId(page, "channel-row-design").locator('[data-testid="unread-badge"]').textContent()).toBe("1");

    await page.keyboard.press("Control+K");
    await shown(page, "search-dialog");
    await page.keyboard.type("e");
    await shown(page, "search-result-entry-general");
    const screenshot = process.env.SIDEBAR_SCREENSHOT;
    if (screenshot) await writeFile(screenshot, await page.screenshot());
    await page.keyboard.press("Backspace");
    await page.keyboard.type("gen");
    await page.keyboard.press("Enter");
    await textOf(page, "rig-sidebar-active", "general");
    expect(await testId(page, "search-dialog").count()).toBe(0);

    await page.click('[data-testid="channel-row-design"]', { button: "right" });
    await page.click('[data-testid="channel-context-leave"]');
    const [removal] = await a.events({ filter: { kinds: [9001], "#h": ["design"] }, count: 1, timeoutMs: 10_000 });
    expect(removal!.pubkey).toBe(pubkey);
    expect(removal!.tags).toContainEqual(["p", pubkey]);
  });

  test("the switcher offers only the communities whose directory says the member is active", async () => {
    // The member's key first (the same browser context keeps it), so the directories know it before the sidebar asks.
    const first = await rig.open({ communities: [a, b, c], screen: "sidebar" });
    const pubkey = first.pubkey;
    await first.page.close();
    await a.directorySeed({ members: [{ pubkey, appRole: "admin", appStatus: "active" }] });
    await b.directorySeed({ members: [{ pubkey, appRole: "sales", appStatus: "active" }] });
    await c.directorySeed({ members: [{ pubkey, appRole: "sales", appStatus: "invited" }] });
    const { page } = await rig.open({ communities: [a, b, c], screen: "sidebar", context: first.context });
    await shown(page, "community-switcher");
    await page.click('[data-testid="community-switcher-current"]');
    await shown(page, "community-switcher-option-side-b");
    await shown(page, "community-switcher-option-side-a");
    expect(await testId(page, "community-switcher-option-side-a").getAttribute("data-active")).toBe("true");
    expect((await c.directoryRequests({ route: "GET /members/me" })).length).toBeGreaterThan(0);
    expect(await testId(page, "community-switcher-option-side-c").count()).toBe(0);

    await page.click('[data-testid="community-switcher-option-side-b"]');
    await textOf(page, "community-switcher-host", "side-b.tavrin.test");
  });

  test("the card says the chat is connecting while the relay holds back its login challenge", async () => {
    await a.challengeFault({ action: "withhold" });
    const { page } = await rig.open({ communities: [a], screen: "sidebar" });
    await textOf(page, "relay-connecting", "Connecting to community chat");
    // The card says so before the socket reaches the relay: the challenge goes to the socket that
    // waits for it, not to none.
    await a.connections({ open: true, count: 1, timeoutMs: 30_000 });
    await a.sendChallenge();
    await testId(page, "relay-connecting").waitFor({ state: "detached", ...WAIT });
    await textOf(page, "sidebar-profile-card", "relay connected");
  });
});

describe("the update notice in the desktop program", { timeout: 90_000 }, () => {
  const release = (version: string) => ({
    version,
    pub_date: "2026-01-31T09:05:00Z",
    platforms: { [`linux-${ARCH}-appimage`]: { url: `https://${UPDATE_HOST}/platform/Tavrin_${version}.AppImage`, signature: "c2ln" } },
  });

  async function openDesktop(): Promise<Page> {
    const { page } = await rig.open({
      communities: [a],
      screen: "sidebar",
      setup: async (p) => {
        await addFakeBridge(
          p,
          {
            identity_get_or_create: { ok: { public_key: DESKTOP_KEY, created: false } },
            "plugin:app|version": { ok: "0.3.12" },
            desktop_install_kind: { ok: "appimage" },
            "plugin:updater|check": { ok: null },
          },
          (cmd, args) => (cmd === "host_http_request" ? tenantHostRequest(updates, args.request as HostHttpRequest) : undefined),
        );
      },
    });
    return page;
  }

  test.each([
    ["a newer version is offered", "0.4.0", true],
    ["the same version is not", "0.3.12", false],
  ])("%s", async (_name, version, offered) => {
    await updates.setUpdateFeed({ document: release(version) });
    const page = await openDesktop();
    await shown(page, "sidebar-plugins-footer");
    // The check has run once the tenant saw the feed asked for.
    const deadline = Date.now() + 15_000;
    while ((await updates.requests({ path: "/platform/latest.json" })).length === 0 && Date.now() < deadline) await sleep(100);
    if (offered) {
      await textOf(page, "sidebar-update-available", `v ${version} available — download from ${UPDATE_HOST}/platform.`);
    } else {
      await sleep(500);
      expect(await testId(page, "sidebar-update-available").count()).toBe(0);
    }
  });
});
