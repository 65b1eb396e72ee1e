import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { IncomingMessage, ServerResponse } from "node:http";
import type { Page } from "playwright-core";
import { verifyEvent } from "nostr-tools/pure";
import { launchChromium, type RunningBrowser } from "./support/browser";
import { serveDirectory, type RunningServer } from "./support/static-server";
import { buildHarness, type BuiltHarness } from "./support/harness";
import { addFakeBridge, type PageHandler } from "./support/fake-bridge-page";

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// "€" is three bytes in UTF-8; the first piece ends after two of them.
const SPLIT_TEXT = "data: €✓\n\ndata: two\n\n";

async function routes(req: IncomingMessage, res: ServerResponse): Promise<boolean> {
  const path = new URL(req.url ?? "/", "http://x").pathname;
  if (path === "/sse/split") {
    const bytes = Buffer.from(SPLIT_TEXT, "utf8");
    res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-store" });
    res.flushHeaders();
    const cut = Buffer.from("data: ").length + 2;
    res.write(bytes.subarray(0, cut));
    await sleep(80);
    res.write(bytes.subarray(cut, cut + 4));
    await sleep(80);
    res.end(bytes.subarray(cut + 4));
    return true;
  }
  if (path === "/sse/hold") {
    res.writeHead(200, { "content-type": "text/event-stream" });
    res.write("data: hi\n\n");
    return true; // left open until the client goes away
  }
  if (path === "/sse/refused") {
    res.writeHead(503, { "content-type": "text/plain" }).end("busy");
    return true;
  }
  if (path === "/echo" && req.method === "POST") {
    const parts: Buffer[] = [];
    for await (const part of req) parts.push(part as Buffer);
    res.writeHead(200, { "content-type": req.headers["content-type"] ?? "application/octet-stream" });
    res.end(Buffer.concat(parts));
    return true;
  }
  return false;
}

describe("platform layer in Chromium", () => {
  let harness: BuiltHarness;
  let server: RunningServer;
  let chromium: RunningBrowser;

  beforeAll(async () => {
    harness = await buildHarness();
    server = await serveDirectory(harness.dir, routes);
    chromium = await launchChromium();
  });
  afterAll(async () => {
    await chromium?.close();
    await server?.close();
    await harness?.remove();
  });

  async function openHarness(setup?: (page: Page) => Promise<void>): Promise<Page> {
    const context = await chromium.browser.newContext();
    const page = await context.newPage();
    await setup?.(page);
    await page.goto(`${server.origin}/`);
    await page.waitForFunction(() => window.platformReady === true);
    return page;
  }

  async function runStream(page: Page, path: string, stopAfterFirstChunk = false) {
    return page.evaluate(
      ([path, stopAfterFirstChunk]) =>
        new Promise<{ chunks: string[]; log: string[] }>((resolve) => {
          const chunks: string[] = [];
          const log: string[] = [];
          let stop: (() => void) | undefined;
          void window.platform
            .hostEventStream(`${location.origin}${path}`, {
              onChunk: (text) => {
                chunks.push(text);
                log.push("chunk");
                if (stopAfterFirstChunk) setTimeout(() => stop?.(), 0);
              },
              onError: (message) => log.push(`error:${message}`),
              onDone: () => {
                log.push("done");
                setTimeout(() => resolve({ chunks, log }), 100);
              },
            })
            .then((s) => (stop = s));
        }),
      [path, stopAfterFirstChunk] as const,
    );
  }

  describe("browser fallbacks", () => {
    test("an event stream joins a character split across network pieces", async () => {
      const page = await openHarness();
      const { chunks, log } = await runStream(page, "/sse/split");
      expect(chunks.join("")).toBe(SPLIT_TEXT);
      expect(chunks.length).toBeGreaterThan(1);
      expect(chunks.join("")).not.toContain("\uFFFD");
      expect(log.at(-1)).toBe("done");
      expect(log.filter((l) => l === "done")).toHaveLength(1);
      await page.context().close();
    });

    test("a refused stream reports its status; a stopped one ends with onDone only", async () => {
      const page = await openHarness();
      expect((await runStream(page, "/sse/refused")).log).toEqual(["error:SSE unavailable (503)", "done"]);
      expect((await runStream(page, "/sse/hold", true)).log).toEqual(["chunk", "done"]);
      await page.context().close();
    });

    test("hostFetch of a page-relative URL uses the browser's fetch with the body as given", async () => {
      const page = await openHarness();
      const echoed = await page.evaluate(async () => {
        const body = new Uint8Array([0, 1, 254, 255]);
        const response = await window.platform.hostFetch("/echo", {
          method: "POST",
          headers: { "content-type": "application/x-test" },
          body,
        });
        return { status: response.status, type: response.headers.get("content-type"), bytes: [...new Uint8Array(await response.arrayBuffer())] };
      });
      expect(echoed).toEqual({ status: 200, type: "application/x-test", bytes: [0, 1, 254, 255] });
      await page.context().close();
    });
  });

  describe("browser-only identity", () => {
    test("minted once, kept across reloads, secret wrapped under a non-extractable key, events verify", async () => {
      const page = await openHarness();
      const first = await page.evaluate(() => window.platform.getOrCreateIdentity());
      expect(first.created).toBe(true);

      await page.reload();
      await page.waitForFunction(() => window.platformReady === true);
      const again = await page.evaluate(() => window.platform.getOrCreateIdentity());
      expect(again).toEqual({ publicKey: first.publicKey, created: false });

      const state = await page.evaluate(async () => {
        const pair = await window.platform.loadBrowserIdentity();
        const storage = Object.keys(localStorage).map((k) => `${k}=${localStorage.getItem(k)}`).join("\n");
        const key = await new Promise<CryptoKey>((resolve, reject) => {
          const open = indexedDB.open("platform-identity");
          open.onerror = () => reject(open.error);
          open.onsuccess = () => {
            const get = open.result.transaction("wrapping-keys").objectStore("wrapping-keys").get("browser-identity");
            get.onsuccess = () => resolve(get.result as CryptoKey);
            get.onerror = () => reject(get.error);
          };
        });
        const exported = await crypto.subtle.exportKey("raw", key).then(
          () => "exported",
          (e: Error) => e.name,
        );
        return { secret: pair?.secretKey ?? "", storage, extractable: key.extractable, algorithm: key.algorithm.name, exported };
      });
      expect(state.secret).toMatch(/^[0-9a-f]{64}$/);
      expect(state.storage.toLowerCase()).not.toContain(state.secret);
      expect(state).toMatchObject({ extractable: false, algorithm: "AES-GCM", exported: "InvalidAccessError" });

      const event = await page.evaluate(() =>
        window.platform.signEvent({ kind: 1, content: "from Chromium ✓", tags: [["t", "e2e"]] }),
      );
      expect(event.pubkey).toBe(first.publicKey);
      expect(verifyEvent(event)).toBe(true);
      await page.context().close();
    });
  });

  describe("desktop build through the injected fake bridge", () => {
    test("hostFetch sends a Blob as base64 and reads a binary reply; an event stream hears its chunks", async () => {
      const handler: PageHandler = (cmd, args) => {
        if (cmd === "host_http_request") {
          const request = args.request as { bodyBase64?: string };
          return { ok: { status: 200, body: "", bodyBase64: request.bodyBase64, contentType: "application/octet-stream" } };
        }
        if (cmd === "host_http_sse_start") return { ok: null };
        return undefined;
      };
      let bridge!: Awaited<ReturnType<typeof addFakeBridge>>;
      const page = await openHarness(async (p) => {
        bridge = await addFakeBridge(p, { host_http_sse_stop: { ok: null } }, handler);
      });

      const fetched = await page.evaluate(async () => {
        const blob = new Blob([new Uint8Array([1, 2, 3]), "é"]);
        const response = await window.platform.hostFetch("HTTPS://example.org/up", { method: "put", body: blob }, { binaryResponse: true });
        return [...new Uint8Array(await response.arrayBuffer())];
      });
      expect(fetched).toEqual([1, 2, 3, 0xc3, 0xa9]);
      const sent = (await bridge.calls()).find((c) => c.cmd === "host_http_request")!.args.request;
      expect(sent).toMatchObject({ method: "PUT", url: "HTTPS://example.org/up", headers: {}, binaryResponse: true });

      await page.evaluate(() => {
        (window as unknown as { streamLog: string[] }).streamLog = [];
        const log = (window as unknown as { streamLog: string[] }).streamLog;
        void window.platform.hostEventStream("https://example.org/events", {
          onChunk: (t) => log.push(t),
          onDone: () => log.push("done"),
        });
      });
      await expect.poll(async () => (await bridge.calls()).some((c) => c.cmd === "host_http_sse_start")).toBe(true);
      const streamId = (await bridge.calls()).find((c) => c.cmd === "host_http_sse_start")!.args.streamId;
      await bridge.emit("host-sse-chunk", { streamId, chunk: "data: a\n\n", done: false, error: null });
      await bridge.emit("host-sse-chunk", { streamId: "other", chunk: "x", done: false, error: null });
      await bridge.emit("host-sse-chunk", { streamId, chunk: "", done: true, error: null });
      expect(await page.evaluate(() => (window as unknown as { streamLog: string[] }).streamLog)).toEqual(["data: a\n\n", "done"]);
      await page.context().close();
    });
  });
});
