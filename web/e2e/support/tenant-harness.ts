// The harness page against a test tenant: the tenant, a test build of the harness page served on
// loopback, and a Chromium that reaches the tenant's hosts; one per describe block.
import type { Page } from "playwright-core";
import type { CreateTenantOptions } from "../../../test/tenant/client.mjs";
import { launchChromium, type RunningBrowser } from "./browser";
import { serveDirectory, type RunningServer } from "./static-server";
import { buildHarness, type BuiltHarness, type HarnessBuildOptions } from "./harness";
import { pointPageAt } from "./community";
import { createTenant, type Tenant } from "./tenant";

export interface TenantHarness {
  tenant: Tenant;
  harness: BuiltHarness;
  server: RunningServer;
  chromium: RunningBrowser;
  /**
   * A page of the harness in a fresh browser context, ready; `pointed`: at the tenant first;
   * `setup` runs before the page loads (init scripts, a fake bridge).
   */
  openPage(options?: { pointed?: boolean; setup?: (page: Page) => Promise<void> }): Promise<Page>;
  close(): Promise<void>;
}

export async function startTenantHarness(
  tenantOptions: CreateTenantOptions = {},
  build: HarnessBuildOptions = {},
): Promise<TenantHarness> {
  const tenant = await createTenant(tenantOptions);
  const harness = await buildHarness(build);
  const server = await serveDirectory(harness.dir);
  const chromium = await launchChromium({ hosts: [tenant] });
  return {
    tenant,
    harness,
    server,
    chromium,
    async openPage({ pointed = false, setup } = {}) {
      const page = await (await chromium.browser.newContext()).newPage();
      if (pointed) await pointPageAt(page, tenant);
      await setup?.(page);
      await page.goto(`${server.origin}/`);
      await page.waitForFunction(() => window.platformReady === true);
      return page;
    },
    async close() {
      await chromium.close();
      await server.close();
      await harness.remove();
      await tenant.close();
    },
  };
}
