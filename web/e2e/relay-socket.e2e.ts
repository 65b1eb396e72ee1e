// The chat socket in Chromium: openRelaySocket gives the browser's WebSocket outside the desktop
// program, and a community on an internal relay host reaches the build's public relay and logs in
// under the build's auth relay URL. The test build sets both to a test tenant; the tenant accepts a
// login only when its "relay" tag names the address the socket came in on.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { launchChromium, type RunningBrowser } from "./support/browser";
import { serveDirectory, type RunningServer } from "./support/static-server";
import { buildHarness, type BuiltHarness } from "./support/harness";
import { createTenant, type Tenant } from "./support/tenant";

const INTERNAL_RELAY = "ws://relay:7777";

describe("the chat socket in Chromium", () => {
  let tenant: Tenant;
  let harness: BuiltHarness;
  let server: RunningServer;
  let chromium: RunningBrowser;

  beforeAll(async () => {
    tenant = await createTenant();
    harness = await buildHarness({ env: { VITE_TENANT_URL: tenant.url, VITE_KAVEL_AUTH_RELAY_URL: tenant.url } });
    server = await serveDirectory(harness.dir);
    chromium = await launchChromium();
  }, 120_000);
  afterAll(async () => {
    await chromium?.close();
    await server?.close();
    await harness?.remove();
    await tenant?.close();
  });

  test("an internal relay URL opens a browser WebSocket to the build's relay and logs in there", async () => {
    const page = await (await chromium.browser.newContext()).newPage();
    await page.goto(`${server.origin}/`);
    await page.waitForFunction(() => window.platformReady === true);
    const run = await page.evaluate(async (internal) => {
      const { openRelaySocket, resolveRelayUrl, resolveAuthRelayUrl } = window.relayUrls;
      const url = resolveRelayUrl(internal);
      const socket = openRelaySocket(url);
      const frames: unknown[][] = [];
      const next = (type: string) =>
        new Promise<unknown[]>((resolve, reject) => {
          const timer = setTimeout(() => reject(new Error(`no ${type} frame; got ${JSON.stringify(frames)}`)), 5000);
          socket.onmessage = ({ data }) => {
            const frame = JSON.parse(data) as unknown[];
            frames.push(frame);
            if (frame[0] !== type) return;
            clearTimeout(timer);
            resolve(frame);
          };
        });
      const opened = new Promise<number>((resolve) => {
        socket.onopen = () => resolve(socket.readyState);
      });
      const challenge = next("AUTH");
      const state = await opened;
      const [, text] = await challenge;
      const auth = resolveAuthRelayUrl(internal);
      const login = await window.platform.signEvent({ kind: 22242, content: "", tags: [["relay", auth], ["challenge", String(text)]] });
      const ok = next("OK");
      socket.send(JSON.stringify(["AUTH", login]));
      const [, id, accepted, message] = await ok;
      socket.close();
      return { url, auth, browserSocket: socket instanceof WebSocket, state, ok: [id === login.id, accepted, message], publicKey: login.pubkey };
    }, INTERNAL_RELAY);

    expect(run.url).toBe(tenant.url);
    expect(run.auth).toBe(tenant.url);
    expect(run.browserSocket).toBe(true);
    expect(run.state).toBe(1);
    expect(run.ok).toEqual([true, true, ""]);
    const [connection] = await tenant.connections({ pubkey: run.publicKey });
    expect(connection?.host).toBe(tenant.host);
    await page.context().close();
  });
});
