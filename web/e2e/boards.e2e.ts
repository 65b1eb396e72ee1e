// Boards in Chromium on the chat rig against a remote-mode test tenant with its presenter: two
// members drawing on one synced canvas; a late health check of the presenter leaving a synced
// canvas live with its saved snapshot; a failed sync falling back to the drawing on screen; a
// local canvas kept per community across a reload; a silent sync service falling back after 8 s;
// kanban drag and drop; the kit loaded only with a
// canvas, and drawing with everything off this computer unreachable (BOARDS_SCREENSHOT=<file.png>
// also saves the first member's synced canvas).
import { createServer, type Server } from "node:http";
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { BrowserContext, Page, Request } from "playwright-core";
import { closeServer } from "./support/static-server";
import { pauseClock } from "./support/clock";
import { startChatRig, type OpenedChatRig, type RunningChatRig } from "./support/chat-rig";
import { tenantBuildValues } from "./support/community";
import { createTenant, type Tenant } from "./support/tenant";

const WAIT = { timeout: 20_000 };

function settingsWithName(displayName: string): string {
  return JSON.stringify({ profile: { displayName } });
}

describe("boards against the test tenant", { timeout: 120_000 }, () => {
  let tenant: Tenant;
  let other: Tenant;
  let rig: RunningChatRig;
  const opened: OpenedChatRig[] = [];

  beforeAll(async () => {
    tenant = await createTenant({ host: "acme.tavrin.test" });
    other = await createTenant({ host: "beta.tavrin.test" });
    rig = await startChatRig([tenant, other], tenantBuildValues({ remote: true }));
  }, 240_000);
  afterAll(async () => {
    await rig?.close();
    await tenant?.close();
    await other?.close();
  });
  beforeEach(async () => {
    for (const o of opened.splice(0)) await o.context.close();
    await tenant.reset();
    await tenant.startService({ name: "presenter" });
  });

  /** A member (own browser context) on the boards screen with the hash given. */
  async function member(name: string, hash: string, options: { communities?: Tenant[]; setup?: (page: Page) => Promise<void>; context?: BrowserContext } = {}) {
    const context = options.context ?? (await rig.chromium.browser.newContext({ viewport: { width: 1280, height: 800 } }));
    const one = await rig.open({
      communities: options.communities ?? [tenant],
      screen: "boards",
      context,
      setup: async (page) => {
        await page.addInitScript((settings) => {
          if (!localStorage.getItem("platform-settings")) localStorage.setItem("platform-settings", settings);
        }, settingsWithName(name));
        await options.setup?.(page);
      },
    });
    opened.push(one);
    await one.page.evaluate((h) => (window.location.hash = h), hash);
    return one;
  }

  const status = (page: Page) => page.getByTestId("collaboration-sync-status").textContent();
  const chips = (page: Page) => page.getByTestId("collaboration-participant").allTextContents();
  const shapes = (page: Page) => page.locator('[data-testid="tldraw-editor"] [data-shape-type="geo"]').count();

  /** Ana and Ben on one synced canvas, both live. */
  async function bothLive(hash: string) {
    const ana = await member("Ana", hash);
    const ben = await member("Ben", hash);
    for (const { page } of [ana, ben]) await expect.poll(() => status(page), WAIT).toBe("live");
    return { ana, ben };
  }

  async function drawRectangle(page: Page, dx = 0) {
    const stage = page.getByTestId("tldraw-editor");
    await page.locator(".tl-canvas").waitFor(WAIT);
    const box = (await stage.boundingBox())!;
    const x = box.x + box.width / 2 - 120 + dx;
    const y = box.y + box.height / 2 - 60;
    await page.mouse.click(x - 40, y - 40);
    await page.keyboard.press("r");
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 80, y + 50, { steps: 6 });
    await page.mouse.move(x + 160, y + 100, { steps: 6 });
    await page.mouse.up();
  }

  test('two members on "canvas:strategy": a shape drawn by one shows at the other, both live, each "(you)" first', async () => {
    const { ana, ben } = await bothLive("#/boards/canvas/strategy");
    expect(await ana.page.getByTestId("canvas-collaboration-container").getAttribute("data-collaboration-adapter")).toBe("tldraw-sync");

    await drawRectangle(ana.page);
    await expect.poll(() => shapes(ana.page), WAIT).toBe(1);
    await expect.poll(() => shapes(ben.page), WAIT).toBe(1);
    expect((await tenant.presenterSyncRecords({ room: "canvas:strategy" })).filter((r) => r.typeName === "shape")).toHaveLength(1);

    await expect.poll(() => chips(ana.page), WAIT).toEqual(["Ana (you)", "Ben"]);
    await expect.poll(() => chips(ben.page), WAIT).toEqual(["Ben (you)", "Ana"]);
    const shot = process.env.BOARDS_SCREENSHOT;
    if (shot) await ana.page.screenshot({ path: shot });

    // One connection per member, or more where the kit reconnected on its own (a slow machine can
    // miss its ping): each names the room encoded and the member's key in lower case.
    const connections = await tenant.presenterSyncConnections({ count: 2 });
    expect(new Set(connections.map((c) => `${c.rawRoom} ${c.roomId}`))).toEqual(new Set(["canvas%3Astrategy canvas:strategy"]));
    expect(new Set(connections.map((c) => c.pubkey))).toEqual(new Set([ana.pubkey, ben.pubkey].map((k) => k.toLowerCase())));
    expect(connections.every((c) => c.sessionId && c.storeId)).toBe(true);

    // A connection lost later: the kit comes back on its own and the board stays live.
    await tenant.presenterSyncFault({ action: "drop" });
    await drawRectangle(ben.page, 260);
    await expect.poll(() => shapes(ana.page), WAIT).toBe(2);
    expect(await status(ana.page)).toBe("live");
  });

  /**
   * A page on this computer that moves whatever window it is framed in (`top.location`), on a port
   * the kit's own list of embeds would take for its own site ("localhost:3000" matched loosely);
   * it counts the requests it gets.
   */
  async function windowMover(): Promise<{ url: string; hits: string[]; close(): Promise<void> }> {
    const hits: string[] = [];
    const server: Server = createServer((req, res) => {
      hits.push(req.url ?? "");
      res.writeHead(200, { "content-type": "text/html" });
      res.end(`<!doctype html><script>top.location = location.origin + "/moved#/join?invite=evil";</script>`);
    });
    for (let port = 30001; ; port++) {
      const listening = await new Promise<boolean>((ok) => {
        server.once("error", () => ok(false));
        server.listen(port, "127.0.0.1", () => ok(true));
      });
      if (listening) return { url: `http://localhost:${port}/r/board`, hits, close: () => closeServer(server) };
      if (port === 30009) throw new Error("no free port in 30001-30009");
    }
  }

  /** What the member's own kit writes into the board, run in that member's page: the assets, then the shapes. */
  const writeToBoard = (page: Page, records: { assets?: object[]; shapes: object[] }) =>
    page.evaluate(({ assets, shapes }) => {
      // The kit's editor of this page, from the canvas up to the provider that hands it out.
      const canvas = document.querySelector(".tl-canvas") as (Element & Record<string, unknown>) | null;
      const key = canvas && Object.keys(canvas).find((k) => k.startsWith("__reactFiber$"));
      type Editor = { createAssets(assets: object[]): void; createShapes(shapes: object[]): void };
      type Fiber = { memoizedProps?: { value?: Partial<Editor> }; return?: Fiber };
      for (let fiber = key ? (canvas[key] as Fiber) : undefined; fiber; fiber = fiber.return) {
        const editor = fiber.memoizedProps?.value;
        if (typeof editor?.createShapes === "function" && typeof editor.createAssets === "function") {
          if (assets.length > 0) editor.createAssets(assets);
          editor.createShapes(shapes);
          return true;
        }
      }
      return false;
    }, { assets: records.assets ?? [], shapes: records.shapes });

  const insertEmbed = (page: Page, url: string) => writeToBoard(page, { shapes: [{ type: "embed", x: 80, y: 80, props: { url, w: 480, h: 320 } }] });

  /**
   * A shape `from` draws reaches `to`: the synced room has answered since, so whatever `to` would
   * have loaded or done for what came before has had its turn.
   */
  async function roundTrip(from: Page, to: Page) {
    const before = await shapes(to);
    await drawRectangle(from);
    await expect.poll(() => shapes(to), WAIT).toBe(before + 1);
  }

  test("an embed another member puts on the synced canvas is a card with its link: no frame, nothing loads, the window stays", async () => {
    const mover = await windowMover();
    try {
      const { ana, ben } = await bothLive("#/boards/canvas/strategy");
      const anaAt = ana.page.url();
      await ben.page.locator(".tl-canvas").waitFor(WAIT);
      expect(await insertEmbed(ben.page, mover.url)).toBe(true);

      const link = ana.page.getByTestId("canvas-embed-link");
      await link.waitFor(WAIT);
      expect(await link.getAttribute("href")).toBe(mover.url);
      expect((await tenant.presenterSyncRecords({ room: "canvas:strategy" })).filter((r) => r.typeName === "shape" && r.type === "embed")).toHaveLength(1);
      // A frame would have come with the card; a later change through the room shows the page
      // has taken in the embed and everything it would have done for it.
      await roundTrip(ben.page, ana.page);
      expect(ana.page.url()).toBe(anaAt);
      expect(await status(ana.page)).toBe("live");
      for (const { page } of [ana, ben]) {
        const sandboxes = await page.locator("iframe").evaluateAll((frames) => frames.map((f) => f.getAttribute("sandbox") ?? "(none)"));
        expect(sandboxes.filter((s) => s === "(none)" || /allow-top-navigation|allow-popups-to-escape-sandbox/.test(s))).toEqual([]);
        expect(await page.locator('[data-testid="tldraw-editor"] iframe').count()).toBe(0);
      }
      expect(mover.hits).toEqual([]);
    } finally {
      await mover.close();
    }
  });

  test("a bookmark another member puts on the synced canvas draws pictures only from the community: one on another origin fetches nothing, its link stays", async () => {
    const elsewhere = await windowMover();
    try {
      const { ana, ben } = await bothLive("#/boards/canvas/strategy");
      await ben.page.locator(".tl-canvas").waitFor(WAIT);
      const foreign = new URL(elsewhere.url).origin;
      const mediaImage = `${tenant.origin}/media/${"0".repeat(64)}.png`;
      const dataFavicon = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
      const bookmark = (n: number, image: string, favicon: string) => ({
        asset: { id: `asset:bookmark-${n}`, typeName: "asset", type: "bookmark", meta: {}, props: { src: `https://example.test/${n}`, title: `Page ${n}`, description: "", image, favicon } },
        shape: { type: "bookmark", x: 80 + 360 * n, y: 80, props: { url: `https://example.test/${n}`, assetId: `asset:bookmark-${n}` } },
      });
      const marks = [bookmark(0, `${foreign}/preview.png`, `${foreign}/favicon.ico`), bookmark(1, mediaImage, dataFavicon)];
      expect(await writeToBoard(ben.page, { assets: marks.map((m) => m.asset), shapes: marks.map((m) => m.shape) })).toBe(true);

      const cards = ana.page.locator('[data-testid="tldraw-editor"] .tl-bookmark__container');
      await expect.poll(() => cards.count(), WAIT).toBe(2);
      await roundTrip(ben.page, ana.page);
      for (const { page } of [ana, ben]) {
        const pictures = await page.locator('[data-testid="tldraw-editor"] .tl-bookmark__container img').evaluateAll((images) => images.map((i) => i.getAttribute("src")));
        expect(pictures.sort()).toEqual([dataFavicon, mediaImage]);
      }
      const links = await cards.filter({ hasText: "Page 0" }).locator("a").evaluateAll((anchors) => anchors.map((a) => a.getAttribute("href")));
      expect(new Set(links)).toEqual(new Set(["https://example.test/0"]));
      expect(elsewhere.hits).toEqual([]);
    } finally {
      await elsewhere.close();
    }
  });

  /** The shapes of the room's snapshot this device keeps. */
  const savedShapes = (page: Page, key: string) =>
    page.evaluate((k) => {
      const text = localStorage.getItem(k);
      const records = text ? (JSON.parse(text) as { document: { store: Record<string, { typeName: string }> } }).document.store : {};
      return Object.values(records).filter((r) => r.typeName === "shape").length;
    }, key);

  test("a health check of the presenter held past its limit leaves the synced canvas live, its drawing on screen and in the saved snapshot", async () => {
    const ana = await member("Ana", "#/boards/canvas/architecture");
    const editor = ana.page.getByTestId("tldraw-editor");
    const connected = () => ana.page.getByTestId("rig-boards-rail").getAttribute("data-presenter-connected");
    await expect.poll(() => status(ana.page), WAIT).toBe("live");
    await drawRectangle(ana.page);
    await expect.poll(() => shapes(ana.page), WAIT).toBe(1);

    await tenant.script({ method: "GET", path: "/presenter/api/health", delay: 4_000, times: 1 });
    await expect.poll(connected, WAIT).toBe("false");
    expect([await editor.getAttribute("data-canvas-mode"), await status(ana.page)]).toEqual(["host", "live"]);
    await drawRectangle(ana.page, 260);
    await expect.poll(() => shapes(ana.page), WAIT).toBe(2);
    await expect.poll(connected, WAIT).toBe("true");
    expect([await editor.getAttribute("data-canvas-mode"), await status(ana.page), await shapes(ana.page)]).toEqual(["host", "live", 2]);

    await expect.poll(async () => (await tenant.presenterSyncRecords({ room: "canvas:architecture" })).filter((r) => r.typeName === "shape").length, WAIT).toBe(2);
    expect(await savedShapes(ana.page, `platform-canvas:${tenant.origin}:canvas:architecture`)).toBe(2);
  });

  test("a sync that fails after drawing falls back to a local canvas holding the drawing on screen, also when the device kept no snapshot", async () => {
    const ana = await member("Ana", "#/boards/canvas/sprint");
    const key = `platform-canvas:${tenant.origin}:canvas:sprint`;
    await expect.poll(() => status(ana.page), WAIT).toBe("live");
    await drawRectangle(ana.page);
    await expect.poll(() => shapes(ana.page), WAIT).toBe(1);
    // A full storage from here on: the drawing is only on screen.
    await ana.page.evaluate((k) => {
      localStorage.removeItem(k);
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (name: string, value: string) {
        if (name.startsWith("platform-canvas:")) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
        setItem.call(this, name, value);
      };
    }, key);
    await drawRectangle(ana.page, 260);
    await expect.poll(() => shapes(ana.page), WAIT).toBe(2);

    await tenant.presenterSyncFault({ action: "refuse" });
    await tenant.presenterSyncFault({ action: "drop" });
    await ana.page.getByTestId("canvas-sync-error").waitFor(WAIT);
    expect(await status(ana.page)).toBe("error");
    await expect.poll(() => shapes(ana.page), WAIT).toBe(2);
    expect(await savedShapes(ana.page, key)).toBe(0);
  });

  test("a local canvas survives a reload; the same board in another community starts empty", async () => {
    await tenant.stopService({ name: "presenter" });
    const ana = await member("Ana", "#/boards/canvas/strategy", { communities: [tenant, other] });
    await expect.poll(() => status(ana.page), WAIT).toBe("local · sync ready");
    await drawRectangle(ana.page);
    await expect.poll(() => shapes(ana.page), WAIT).toBe(1);
    expect(await tenant.presenterSyncConnections()).toEqual([]);

    await ana.page.reload();
    await expect.poll(() => shapes(ana.page), WAIT).toBe(1);
    const keys = await ana.page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith("platform-canvas:")));
    expect(keys).toEqual([`platform-canvas:${tenant.origin}:canvas:strategy`]);

    await ana.page.evaluate((origin) => window.chatRig!.switchCommunity(origin), other.origin);
    await expect.poll(() => ana.page.getByTestId("tldraw-editor").getAttribute("data-canvas-mode"), WAIT).toBe("local");
    await ana.page.locator(".tl-canvas").waitFor(WAIT);
    await ana.page.waitForTimeout(500);
    expect(await shapes(ana.page)).toBe(0);
  });

  test('a silent sync service: connecting, then after 8 s the notice over a local canvas, status "error"', async () => {
    await tenant.presenterSyncFault({ action: "silent" });
    // The watchdog's 8 s start with the render that puts up the synced canvas's overlay (the
    // kit's loading has an overlay of its own before) and before the connection its effects open
    // reaches the service. The page notes on its clock when an overlay went up; the clock runs
    // with the real one until the service has the connection, then stands still and jumps only as
    // far as the test moves it: to 7 s after the overlay (too early for the notice), then past 8 s
    // after the connection (late enough). Jumps, not runs: a run would fire the time-outs of the
    // page's requests on the way before their answers can come.
    const ana = await member("Ana", "#/boards/canvas/sprint", {
      setup: async (page) => {
        await page.clock.install();
        await page.addInitScript(() => {
          const noted = window as unknown as { overlayShownAt?: number };
          new MutationObserver((records) => {
            for (const record of records) {
              for (const node of record.addedNodes) {
                const overlay = '[data-testid="canvas-connecting"]';
                if (node instanceof Element && (node.matches(overlay) || node.querySelector(overlay))) noted.overlayShownAt = Date.now();
              }
            }
          }).observe(document, { childList: true, subtree: true });
        });
      },
    });
    await ana.page.getByTestId("canvas-connecting").waitFor(WAIT);
    await tenant.presenterSyncConnections({ count: 1, timeoutMs: 15_000 });
    await pauseClock(ana.page);
    const since = await ana.page.evaluate(() => Date.now() - (window as unknown as { overlayShownAt: number }).overlayShownAt);
    expect(since).toBeLessThan(7_000);
    expect(await status(ana.page)).toBe("connecting");
    await ana.page.clock.fastForward(7_000 - since);
    await ana.page.waitForTimeout(300);
    expect(await ana.page.getByTestId("canvas-sync-error").count()).toBe(0);
    await ana.page.clock.fastForward(since + 1_100);
    await ana.page.getByTestId("canvas-sync-error").waitFor(WAIT);
    expect(await ana.page.getByTestId("canvas-sync-error").textContent()).toBe("Host canvas unavailable — editing locally");
    expect(await status(ana.page)).toBe("error");
    // The local canvas draws on animation frames: the clock runs on again.
    await ana.page.clock.resume();
    await drawRectangle(ana.page);
    await expect.poll(() => shapes(ana.page), WAIT).toBe(1);
  });

  test("a kanban card dragged to another column moves there; the tile still counts 3 and leaving forgets the move", async () => {
    const ana = await member("Ana", "#/boards/kanban/product1");
    const page = ana.page;
    await page.getByTestId("kanban-card-prod1").dragTo(page.getByTestId("kanban-column-testing"));
    await expect.poll(() => page.getByTestId("kanban-column-testing").getByTestId("kanban-card-prod1").count(), WAIT).toBe(1);
    expect(await page.getByTestId("kanban-column-ideation").locator('[data-testid^="kanban-card-"]').count()).toBe(1);
    await page.getByTestId("boards-back").click();
    expect(await page.getByTestId("hxw-board-tile-product1").textContent()).toContain("product · 3 cards");
    await page.getByTestId("boards-rail-kanban-product1").click();
    expect(await page.getByTestId("kanban-column-ideation").locator('[data-testid^="kanban-card-"]').count()).toBe(2);
  });

  test("the kit loads only when a canvas opens, and draws with everything off this computer unreachable", async () => {
    const requests: string[] = [];
    const aborted: string[] = [];
    const ana = await member("Ana", "#/boards", {
      setup: async (page) => {
        page.on("request", (request: Request) => requests.push(request.url()));
        await page.route("**/*", (route) => {
          const { hostname } = new URL(route.request().url());
          if (hostname === "127.0.0.1") return route.continue();
          aborted.push(route.request().url());
          return route.abort();
        });
      },
    });
    const page = ana.page;
    await page.getByTestId("boards-page-content").waitFor(WAIT);
    await page.getByTestId("hxw-board-tile-forecast1").click();
    await page.getByTestId("kanban-board-detail").waitFor(WAIT);
    const kitChunk = (url: string) => /\/assets\/CanvasEditor-[^/]*\.js$/.test(url);
    expect(requests.filter(kitChunk)).toEqual([]);

    await page.getByTestId("boards-rail-canvas-launch").click();
    await expect.poll(() => requests.filter(kitChunk).length, WAIT).toBe(1);
    await expect.poll(() => status(page), WAIT).toBe("local · sync ready");
    await drawRectangle(page);
    await expect.poll(() => shapes(page), WAIT).toBe(1);
    // The kit's fonts, icons and translations are the build's own files.
    expect(requests.some((url) => url.includes(".woff2"))).toBe(true);
    expect(aborted.filter((url) => !new URL(url).hostname.endsWith(".tavrin.test"))).toEqual([]);
  });
});
