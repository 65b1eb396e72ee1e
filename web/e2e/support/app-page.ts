// The application page built as shipped with the remote-mode test values, served on loopback, a
// Chromium that reaches two remote-mode test tenants under their names, and fresh browser
// profiles of the app that know both communities.
import type { Page } from "playwright-core";
import { launchChromium, type RunningBrowser } from "./browser";
import { buildAppPage, type BuiltHarness } from "./harness";
import { serveDirectory, type RunningServer } from "./static-server";
import { tenantBuildValues, tenantCommunity } from "./community";
import { createTenant, type Tenant } from "./tenant";

const REGISTRY_KEY = "platform-host-registry";
const IDENTITY_KEY = "corvane-dev-identity";

export interface RunningAppPage {
  a: Tenant;
  b: Tenant;
  server: RunningServer;
  chromium: RunningBrowser;
  /**
   * A fresh profile whose registry holds both communities (or the given ones), the first active,
   * at `path`; `setup` runs before the page loads.
   */
  open(path?: string, options?: { communities?: Tenant[]; setup?: (page: Page) => Promise<void> }): Promise<Page>;
  close(): Promise<void>;
}

export interface AppPageOptions {
  /**
   * The build's isolated-computer host: a name of the test tenant domain that the browser reaches
   * at the first tenant (which mints its pool desks there). Default: the deployment's, unreachable.
   */
  isolatedComputerHost?: string;
}

/** Two tenants on the given hosts of the test tenant domain, and the app page for them. */
export async function startAppPage(hosts: readonly [string, string], options: AppPageOptions = {}): Promise<RunningAppPage> {
  const [a, b] = await Promise.all(hosts.map((host) => createTenant({ host })));
  const { isolatedComputerHost } = options;
  const built: BuiltHarness = await buildAppPage({ ...tenantBuildValues({ remote: true }), ...(isolatedComputerHost ? { isolatedComputerHost } : {}) });
  const server = await serveDirectory(built.dir);
  const desk = isolatedComputerHost ? [{ host: isolatedComputerHost, port: a!.port, spki: a!.spki }] : [];
  const chromium = await launchChromium({ hosts: [a!, b!, ...desk] });
  return {
    a: a!,
    b: b!,
    server,
    chromium,
    async open(path = "/", { communities: given = [a!, b!], setup } = {}) {
      const page = await (await chromium.browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
      const communities = given.map((tenant) => tenantCommunity(tenant));
      const registry = JSON.stringify({ hosts: communities, activeHostOrigin: communities[0]!.hostOrigin });
      await page.addInitScript(([key, value]) => {
        if (!localStorage.getItem(key)) localStorage.setItem(key, value);
      }, [REGISTRY_KEY, registry] as const);
      await setup?.(page);
      await page.goto(`${server.origin}${path}`);
      return page;
    },
    async close() {
      await chromium.close();
      await server.close();
      await built.remove();
      await Promise.all([a?.close(), b?.close()]);
    },
  };
}

/** The member key the page made for itself (its browser identity), once it is made. */
export async function pagePubkey(page: Page): Promise<string> {
  await page.waitForFunction((key) => localStorage.getItem(key) !== null, IDENTITY_KEY, { timeout: 30_000 });
  return page.evaluate((key) => (JSON.parse(localStorage.getItem(key)!) as { publicKey: string }).publicKey, IDENTITY_KEY);
}
