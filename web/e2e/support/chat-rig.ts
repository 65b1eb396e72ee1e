// The chat rig (e2e/chat-rig): a test build of the page that runs the live chat model of the
// registry's active community and shows one screen of e2e/chat-rig/screens, served on loopback
// with a Chromium that reaches the tenants' hosts.
//
//   const rig = await startChatRig([tenant], tenantBuildValues());
//   const { page, pubkey } = await rig.open({ communities: [tenant], screen: "relay" });
//   await page.evaluate(() => window.chatRig!.relay.sendMessage("hi"));
//   const state = await chatRigState(page);   // the model's data as JSON
import type { BrowserContext, Page } from "playwright-core";
import { launchChromium, type RunningBrowser } from "./browser";
import { serveDirectory, type RunningServer } from "./static-server";
import { buildTestPage, type HarnessBuildOptions } from "./harness";
import { tenantCommunity } from "./community";
import type { Tenant } from "./tenant";

const REGISTRY_KEY = "platform-host-registry";

export interface ChatRigOpenOptions {
  /** The registered communities; the first is active unless `active` names another. */
  communities: Tenant[];
  active?: Tenant;
  /** A screen of e2e/chat-rig/screens (default "relay"). */
  screen?: string;
  /** More query parameters of the rig's address (`bench: "1"` times the model's work). */
  query?: Record<string, string>;
  /** The browser context to open it in: the same context keeps the same browser identity. */
  context?: BrowserContext;
  /** Runs before the page loads (init scripts). */
  setup?: (page: Page) => Promise<void>;
}

export interface OpenedChatRig {
  page: Page;
  context: BrowserContext;
  /** The member's public key (the page's browser identity). */
  pubkey: string;
}

export interface RunningChatRig {
  dir: string;
  server: RunningServer;
  chromium: RunningBrowser;
  open(options: ChatRigOpenOptions): Promise<OpenedChatRig>;
  close(): Promise<void>;
}

/** The rig built with the build values, served, and a Chromium that reaches the tenants. */
export async function startChatRig(tenants: Tenant[], buildOptions: HarnessBuildOptions = {}): Promise<RunningChatRig> {
  const built = await buildTestPage("chat-rig", buildOptions);
  const server = await serveDirectory(built.dir);
  const chromium = await launchChromium({ hosts: tenants });
  return {
    dir: built.dir,
    server,
    chromium,
    async open({ communities, active, screen = "relay", query = {}, context, setup }) {
      const ctx = context ?? (await chromium.browser.newContext());
      const page = await ctx.newPage();
      const hosts = communities.map((tenant) => tenantCommunity(tenant));
      const activeOrigin = (active ?? communities[0])?.origin;
      const registry = JSON.stringify({ hosts, activeHostOrigin: activeOrigin });
      await page.addInitScript(([key, value]) => localStorage.setItem(key, value), [REGISTRY_KEY, registry] as const);
      await setup?.(page);
      await page.goto(`${server.origin}/?${new URLSearchParams({ screen, ...query }).toString()}`);
      const handle = await page.waitForFunction(() => window.chatRig?.relay.publicKey ?? null, undefined, { timeout: 20_000 });
      const pubkey = (await handle.jsonValue()) as string;
      return { page, context: ctx, pubkey };
    },
    async close() {
      await chromium.close();
      await server.close();
      await built.remove();
    },
  };
}

/** The live model's data as plain JSON (maps as objects, sets as arrays). */
export function chatRigState(page: Page): Promise<Record<string, unknown>> {
  return page.evaluate(() => window.chatRig!.state());
}

/** Waits until the predicate over the model's JSON state holds; gives that state. */
export async function waitForChatRig<T = Record<string, unknown>>(
  page: Page,
  predicate: (state: Record<string, unknown>) => unknown,
  timeout = 20_000,
): Promise<T> {
  const deadline = Date.now() + timeout;
  let state: Record<string, unknown> = {};
  while (Date.now() < deadline) {
    state = await chatRigState(page);
    if (predicate(state)) return state as T;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`chat rig state did not come: ${JSON.stringify(state).slice(0, 2000)}`);
}
