import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { fixtures } from "../../test/tenant/index.mjs";
import { tenantBuildValues } from "./support/community";
import type { Tenant } from "./support/tenant";
import { startTenantHarness, type TenantHarness } from "./support/tenant-harness";

// The community registry and the service configuration in Chromium, on the harness page, against
// a test tenant on loopback and under a host of the test tenant domain (remote mode).
const modes = [
  { name: "loopback", tenant: {}, remote: false },
  { name: "remote mode", tenant: { host: "acme.tavrin.test" }, remote: true },
];

describe.each(modes)("communities and service URLs against a test tenant ($name)", (mode) => {
  let run: TenantHarness;
  let tenant: Tenant;

  beforeAll(async () => {
    run = await startTenantHarness(mode.tenant, tenantBuildValues({ remote: mode.remote }));
    tenant = run.tenant;
  }, 120_000);
  afterAll(async () => {
    await run?.close();
  });

  const open = (pointed: boolean) => run.openPage({ pointed });

  test("the registry survives a reload, with the built-in communities back", async () => {
    const page = await open(false);
    const before = await page.evaluate(() => {
      const p = window.platform;
      const acme = p.registerCommunity({ slug: "acme", name: "Acme" });
      p.switchCommunity(acme.hostOrigin);
      p.removeCommunity(p.getHostRegistry().hosts[1]?.hostOrigin ?? "");
      return { slugs: p.getHostRegistry().hosts.map((h) => h.slug), active: p.activeCommunity().slug };
    });
    expect(before).toEqual({ slugs: ["platform", "acme"], active: "acme" });
    await page.reload();
    await page.waitForFunction(() => window.platformReady === true);
    const after = await page.evaluate(() => ({
      slugs: window.platform.getHostRegistry().hosts.map((h) => [h.slug, h.name]),
      active: window.platform.activeCommunity().slug,
    }));
    expect(after).toEqual({ slugs: [["platform", "Tavrin"], ["morvale", "Morvale"], ["acme", "Acme"]], active: "acme" });
    await page.context().close();
  });

  test("a page pointed at the tenant resolves the tenant's URLs; the test build has its agent keys", async () => {
    const page = await open(true);
    const seen = await page.evaluate(() => ({
      active: window.platform.activeCommunity(),
      config: window.platform.resolveServiceConfig(),
      keys: [window.platform.TENANT_AGENT_PUBKEY, window.platform.LOCAL_AGENT_PUBKEY],
    }));
    expect(seen.active).toMatchObject({ host: tenant.host, hostOrigin: tenant.origin, tenantUrl: tenant.url });
    expect(seen.config).toMatchObject({
      tenantUrl: tenant.url,
      directoryHttpUrl: `${tenant.origin}/directory`,
      brainHttpUrl: `${tenant.origin}/brain`,
      presenterHttpUrl: `${tenant.origin}/presenter`,
      kavelPublicHost: tenant.host,
      remoteTenant: mode.remote,
    });
    expect(seen.keys).toEqual([fixtures.tenantAgent.publicKey, fixtures.localAgent.publicKey]);
    // A reload keeps the page on the tenant.
    await page.reload();
    await page.waitForFunction(() => window.platformReady === true);
    expect(await page.evaluate(() => window.platform.resolveServiceConfig().tenantUrl)).toBe(tenant.url);
    await page.context().close();
  });

  test("probeUrl: the tenant's liveness is true; a 503 and an answer held past 2,500 ms are false", async () => {
    const page = await open(true);
    const probe = (path: string) =>
      page.evaluate(async (url) => {
        const started = performance.now();
        const ok = await window.platform.probeUrl(url);
        return { ok, ms: performance.now() - started };
      }, `${tenant.origin}${path}`);

    expect((await probe("/_liveness")).ok).toBe(true);

    await tenant.script({ method: "GET", path: "/_liveness", status: 503, body: "busy", times: 1 });
    expect((await probe("/_liveness")).ok).toBe(false);
    expect((await probe("/_liveness")).ok).toBe(true);

    await tenant.script({ method: "GET", path: "/_liveness", delay: 6_000, times: 1 });
    const held = await probe("/_liveness");
    expect(held.ok).toBe(false);
    expect(held.ms).toBeGreaterThanOrEqual(2_400);
    expect(held.ms).toBeLessThan(5_500);
    await tenant.unscript();
    await page.context().close();
  });
});
