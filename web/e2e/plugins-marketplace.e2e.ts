// The plugins marketplace in Chromium on the harness page, against the test tenant's directory:
// in desktop mode (the fake bridge hands the desktop program's HTTP and signing commands to the
// tenant and records the URL opener) and in a plain browser, where an authorisation address opens
// in a new page.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { addFakeBridge, type PageFakeBridge } from "./support/fake-bridge-page";
import { nativeForwarder } from "./support/native-forward";
import { startTenantHarness, type TenantHarness } from "./support/tenant-harness";
import fixtures from "../../test/tenant/fixtures/identities.json";

const alice = fixtures.identities.alice;
const OPEN_URL = "plugin:opener|open_url";
const SECRET = "nc-e2e-4b1d9f-secret";

const CATALOG = [
  { id: "gmail", label: "Gmail", description: "Mail", scope: "user", connectable: true, oauthConfigured: true },
  { id: "namecheap", label: "Namecheap", description: "Domains", scope: "user", connectable: true, oauthConfigured: false },
];

// A minute per test: each opens its own browser context on a machine that may be busy.
describe("the plugins marketplace against the test tenant", { timeout: 60_000 }, () => {
  let run: TenantHarness;
  beforeAll(async () => {
    run = await startTenantHarness();
  }, 120_000);
  afterAll(async () => {
    await run?.close();
  });
  beforeEach(async () => {
    await run.tenant.reset();
    await run.tenant.directorySeed({ members: [{ pubkey: "alice", appRole: "member" }], catalog: CATALOG });
  });

  interface Opened {
    page: Page;
    bridge?: PageFakeBridge;
    console: string[];
  }

  async function open(mode: "desktop" | "browser"): Promise<Opened> {
    let bridge: PageFakeBridge | undefined;
    const page = await run.openPage({
      pointed: true,
      setup: async (p) => {
        if (mode === "desktop") bridge = await addFakeBridge(p, { [OPEN_URL]: { ok: null } }, nativeForwarder(alice.secretKey));
      },
    });
    const console: string[] = [];
    page.on("console", (message) => console.push(message.text()));
    page.on("pageerror", (error) => console.push(error.message));
    await page.evaluate((key) => window.mountPlugins(key), alice.publicKey);
    await page.getByTestId("plugins-modal").waitFor();
    return { page, bridge, console };
  }

  const installed = (page: Page, id: string) => page.getByTestId(`plugin-card-${id}`).getAttribute("data-installed");
  const storageText = (page: Page) =>
    page.evaluate(() => JSON.stringify([{ ...window.localStorage }, { ...window.sessionStorage }]));
  const reopen = async (page: Page) => {
    await page.getByTestId("plugins-modal-close").click();
    await page.getByTestId("sidebar-plugins-button").click();
  };

  test("desktop: Gmail opens the tenant's authorisation address once and is added, for this community and member only", async () => {
    const { page, bridge } = await open("desktop");
    await page.getByTestId("plugin-add-gmail").click();
    await page.getByTestId("plugin-added-gmail").waitFor();
    const opened = (await bridge!.calls()).filter((c) => c.cmd === OPEN_URL).map((c) => c.args);
    expect(opened).toEqual([{ url: `${run.tenant.origin}/directory/oauth/gmail/authorize` }]);
    const [connect] = await run.tenant.directoryRequests({ route: "POST /connectors/:id/connect" });
    expect(connect?.nip98).toEqual({ valid: true, problem: null, pubkey: alice.publicKey });

    await reopen(page);
    expect(await installed(page, "gmail")).toBe("true");
    await page.evaluate((key) => window.plugins?.setPubkey(key), fixtures.identities.bob.publicKey);
    expect(await installed(page, "gmail")).toBe("false");
    await page.evaluate((key) => window.plugins?.setPubkey(key), alice.publicKey);
    expect(await installed(page, "gmail")).toBe("true");
    await page.evaluate(() => {
      const other = window.platform.registerCommunity({ slug: "north" });
      window.platform.switchCommunity(other.hostOrigin);
    });
    expect(await installed(page, "gmail")).toBe("false");
    await page.context().close();
  });

  test("desktop: a refused authorisation address opens nothing and adds nothing", async () => {
    await run.tenant.directoryScript({ route: "POST /connectors/:id/connect", status: 200, body: { connected: false, authorizeUrl: "javascript:alert(document.domain)" } });
    const { page, bridge } = await open("desktop");
    await page.getByTestId("plugin-add-gmail").click();
    await expect.poll(() => page.getByTestId("plugins-gmail-error").textContent()).toBe("Could not start Gmail Connect");
    expect((await bridge!.calls()).filter((c) => c.cmd === OPEN_URL)).toEqual([]);
    expect(await installed(page, "gmail")).toBe("false");
    expect(await storageText(page)).not.toContain("gmail");
    await page.context().close();
  });

  test("desktop: Namecheap's credentials reach the tenant in the body and nowhere else; Disconnect sends the DELETE", async () => {
    const { page, bridge, console } = await open("desktop");
    await page.getByTestId("plugin-add-namecheap").click();
    await page.getByTestId("plugin-apikey-namecheap-apiUser").fill("wren");
    await page.getByTestId("plugin-apikey-namecheap-apiKey").fill(SECRET);
    await page.getByTestId("plugin-apikey-namecheap-clientIp").fill("203.0.113.9");
    await page.getByTestId("plugin-apikey-save-namecheap").click();
    await page.getByTestId("plugin-added-namecheap").waitFor();

    const [connect] = await run.tenant.directoryRequests({ route: "POST /connectors/:id/connect" });
    expect(JSON.parse(connect?.body ?? "null")).toEqual({ apiUser: "wren", apiKey: SECRET, clientIp: "203.0.113.9" });
    expect(connect?.headers["x-platform-pubkey"]).toBe(alice.publicKey);
    expect(connect?.nip98?.valid).toBe(true);
    expect(await page.getByTestId("plugin-apikey-form-namecheap").count()).toBe(0);
    expect(await storageText(page)).toContain("namecheap");
    expect(await storageText(page)).not.toContain(SECRET);
    expect(console.join("\n")).not.toContain(SECRET);
    // Only the request to the directory carries it: no other command (the error log among them) does.
    const others = (await bridge!.calls()).filter((c) => c.cmd !== "host_http_request" && c.cmd !== "identity_sign_event");
    expect(JSON.stringify(others)).not.toContain(SECRET);

    await page.getByTestId("plugin-disconnect-namecheap").click();
    await expect.poll(() => installed(page, "namecheap")).toBe("false");
    expect((await run.tenant.directoryRequests({ route: "DELETE /connectors/:id" })).map((r) => r.path)).toEqual([
      "/directory/connectors/namecheap",
    ]);
    expect(await storageText(page)).not.toContain("namecheap");
    await page.context().close();
  });

  test("desktop: a refusal shows the directory's message and keeps the form", async () => {
    await run.tenant.directoryScript({
      route: "POST /connectors/:id/connect",
      status: 400,
      body: { error: "invalid_credentials", message: "Namecheap refused these credentials." },
    });
    const { page } = await open("desktop");
    await page.getByTestId("plugin-add-namecheap").click();
    await page.getByTestId("plugin-apikey-namecheap-apiUser").fill("wren");
    await page.getByTestId("plugin-apikey-namecheap-apiKey").fill(SECRET);
    await page.getByTestId("plugin-apikey-namecheap-clientIp").fill("203.0.113.9");
    await page.getByTestId("plugin-apikey-save-namecheap").click();
    await expect.poll(() => page.getByTestId("plugins-namecheap-error").textContent()).toBe("Namecheap refused these credentials.");
    expect(await page.getByTestId("plugin-apikey-form-namecheap").count()).toBe(1);
    expect(await installed(page, "namecheap")).toBe("false");
    expect(await storageText(page)).not.toContain(SECRET);
    await page.context().close();
  });

  test("plain browser: the authorisation address opens in a new page", async () => {
    const { page } = await open("browser");
    const popup = page.context().waitForEvent("page");
    await page.getByTestId("plugin-add-gmail").click();
    const opened = await popup;
    await opened.waitForLoadState("domcontentloaded");
    expect(opened.url()).toBe(`${run.tenant.origin}/directory/oauth/gmail/authorize`);
    expect(await opened.evaluate(() => window.opener)).toBeNull();
    await page.getByTestId("plugin-added-gmail").waitFor();
    await page.context().close();
  });
});
