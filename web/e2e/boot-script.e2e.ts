import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startBuiltPage, type BuiltPage } from "./support/built-page";
import { addFakeBridge, type PageFakeBridge } from "./support/fake-bridge-page";

// The page document's inline boot script, on its own: the module script is held back so that only
// the document's launch state is seen.

type Scheme = "light" | "dark";
interface LaunchState {
  dark: boolean;
  theme: string | null;
  phase: string | null;
  sidebar: string | null;
  background: string;
}

describe("page document boot script", () => {
  let rig: BuiltPage;

  beforeAll(async () => {
    rig = await startBuiltPage();
  });
  afterAll(async () => {
    await rig?.close();
  });

  async function launch(scheme: Scheme, stored: string | null, storage: "ok" | "throws" = "ok"): Promise<LaunchState> {
    const context = await rig.chromium.browser.newContext({ colorScheme: scheme });
    try {
      const page = await context.newPage();
      await page.route("**/assets/*.js", (route) => route.abort());
      await page.addInitScript(
        ({ stored, storage }) => {
          if (storage === "throws") {
            Object.defineProperty(window, "localStorage", {
              get() {
                throw new DOMException("denied", "SecurityError");
              },
            });
          } else if (stored !== null) {
            window.localStorage.setItem("platform-settings", stored);
          } else {
            window.localStorage.removeItem("platform-settings");
          }
        },
        { stored, storage },
      );
      await page.goto(rig.server.origin);
      return await page.evaluate(() => {
        const root = document.documentElement;
        return {
          dark: root.classList.contains("dark"),
          theme: root.getAttribute("data-kavel-theme"),
          phase: root.getAttribute("data-boot-phase"),
          sidebar: root.getAttribute("data-kavel-sidebar"),
          background: getComputedStyle(root).backgroundColor,
        };
      });
    } finally {
      await context.close();
    }
  }

  const settings = (appearance: unknown) => JSON.stringify({ appearance });
  const LIGHT_PAINT = "rgb(176, 170, 237)";
  const DARK_PAINT = "rgb(47, 42, 106)";

  test.each([
    { name: "nothing stored, system light", scheme: "light", stored: null, dark: false, theme: "kavel" },
    { name: "nothing stored, system dark", scheme: "dark", stored: null, dark: true, theme: "kavel" },
    { name: "no appearance member", scheme: "dark", stored: "{}", dark: true, theme: "kavel" },
    { name: "empty texts fall back", scheme: "dark", stored: settings({ theme: "", colorMode: "" }), dark: true, theme: "kavel" },
    { name: "colour mode light beats theme dark", scheme: "dark", stored: settings({ colorMode: "light", theme: "dark" }), dark: false, theme: null },
    { name: "colour mode dark", scheme: "light", stored: settings({ colorMode: "dark", theme: "kavel" }), dark: true, theme: "kavel" },
    { name: "system mode, theme dark, system light", scheme: "light", stored: settings({ colorMode: "system", theme: "dark" }), dark: true, theme: null },
    { name: "system mode, theme dark, system dark", scheme: "dark", stored: settings({ colorMode: "system", theme: "dark" }), dark: true, theme: null },
    { name: "theme light, system dark", scheme: "dark", stored: settings({ theme: "light" }), dark: false, theme: null },
    { name: "another theme follows the system", scheme: "dark", stored: settings({ theme: "ocean" }), dark: true, theme: null },
    { name: "another theme follows the system (light)", scheme: "light", stored: settings({ theme: "ocean" }), dark: false, theme: null },
  ] as const)("$name", async ({ scheme, stored, dark, theme }) => {
    const state = await launch(scheme, stored);
    expect(state).toEqual({
      dark,
      theme,
      phase: "html",
      sidebar: "",
      background: dark ? DARK_PAINT : LIGHT_PAINT,
    });
  });

  test.each([
    { name: "text that is not JSON", stored: "{not json", storage: "ok" },
    { name: "JSON null", stored: "null", storage: "ok" },
    { name: "storage that throws", stored: null, storage: "throws" },
  ] as const)("$name ends the script silently with the light paint", async ({ stored, storage }) => {
    for (const scheme of ["light", "dark"] as const) {
      const state = await launch(scheme, stored, storage);
      expect(state).toEqual({ dark: false, theme: null, phase: null, sidebar: "", background: LIGHT_PAINT });
    }
  });

  test("in the desktop program it asks for the identity itself, once, and leaves the request for the page", async () => {
    const context = await rig.chromium.browser.newContext();
    try {
      const page = await context.newPage();
      await page.route("**/assets/*.js", (route) => route.abort());
      const bridge = await addFakeBridge(page, { identity_get_or_create: { ok: { public_key: "a".repeat(64), created: true } } });
      await page.goto(rig.server.origin);
      const calls = await bridge.calls();
      expect(calls[0]).toEqual({ cmd: "identity_get_or_create", args: {} });
      expect(calls.filter((c) => c.cmd === "identity_get_or_create")).toHaveLength(1);
      expect(await page.evaluate(async () => window.__tavrinEarlyIdentity)).toEqual({ public_key: "a".repeat(64), created: true });
      // In a plain browser there is nothing to ask.
      const plain = await context.newPage();
      await plain.route("**/assets/*.js", (route) => route.abort());
      await plain.goto(rig.server.origin);
      expect(await plain.evaluate(() => "__tavrinEarlyIdentity" in window)).toBe(false);
    } finally {
      await context.close();
    }
  });

  test("fetches the event checks' module beside the scripts and says when its bytes are here; a failed fetch gives none", async () => {
    type Early = Promise<ArrayBuffer | null> & { here?: boolean };
    const context = await rig.chromium.browser.newContext();
    try {
      const page = await context.newPage();
      await page.route("**/assets/*.js", (route) => route.abort());
      await page.goto(rig.server.origin);
      await page.waitForFunction(() => (window as { __tavrinEarlyWasm?: Early }).__tavrinEarlyWasm?.here === true);
      // A WebAssembly module's first bytes.
      expect(await page.evaluate(async () => [...new Uint8Array((await (window as { __tavrinEarlyWasm?: Early }).__tavrinEarlyWasm!)!).slice(0, 4)])).toEqual([0, 0x61, 0x73, 0x6d]);
      const failed = await context.newPage();
      await failed.route("**/assets/*.js", (route) => route.abort());
      await failed.route("**/*.wasm", (route) => route.abort());
      await failed.goto(rig.server.origin);
      expect(
        await failed.evaluate(async () => {
          const early = (window as { __tavrinEarlyWasm?: Early }).__tavrinEarlyWasm!;
          return { bytes: await early, here: early.here };
        }),
      ).toEqual({ bytes: null, here: false });
    } finally {
      await context.close();
    }
  });

  describe("the chat socket, in the desktop program", () => {
    const KEY = "a".repeat(64);
    // The shipped build's community: the deployment's tenant host.
    const BUILD_SOCKET = { url: "wss://tavrin.chat", relay: "wss://tavrin.chat" };

    /** Answers as the program would: the identity, a signed event (its id fixed), the socket's commands. */
    function program(cmd: string, args: Record<string, unknown>) {
      if (cmd === "identity_get_or_create") return { ok: { public_key: KEY, created: true } };
      if (cmd === "identity_sign_event") {
        const request = args.request as { kind: number; content: string; tags: string[][] };
        return { ok: { ...request, id: "e".repeat(64), pubkey: KEY, created_at: 1_700_000_000, sig: "f".repeat(128) } };
      }
      if (cmd.startsWith("kavel_ws_")) return { ok: null };
      return undefined;
    }

    async function until(bridge: PageFakeBridge, found: (calls: { cmd: string; args: Record<string, unknown> }[]) => boolean) {
      await expect.poll(async () => found(await bridge.calls()), { timeout: 15_000 }).toBe(true);
      return bridge.calls();
    }
    const sentFrames = (calls: { cmd: string; args: Record<string, unknown> }[]) =>
      calls.filter((c) => c.cmd === "kavel_ws_send").map((c) => JSON.parse(String(c.args.message)) as unknown[]);

    test.each([
      { name: "on a first start, the build's community", stored: null, socket: BUILD_SOCKET },
      { name: "the socket the page opened last", stored: { url: "ws://127.0.0.1:4100", relay: "ws://127.0.0.1:4100" }, socket: { url: "ws://127.0.0.1:4100", relay: "ws://127.0.0.1:4100" } },
      { name: "a stored text that is no socket: the build's community", stored: "{oops", socket: BUILD_SOCKET },
    ])("opens its socket once it has the identity and answers the relay's challenge: $name", async ({ stored, socket }) => {
      const context = await rig.chromium.browser.newContext();
      try {
        const page = await context.newPage();
        await page.route("**/assets/*.js", (route) => route.abort());
        if (stored !== null) {
          await page.addInitScript((text) => window.localStorage.setItem("platform-chat-socket", text), typeof stored === "string" ? stored : JSON.stringify(stored));
        }
        const bridge = await addFakeBridge(page, {}, program);
        await page.goto(rig.server.origin);
        let calls = await until(bridge, (c) => c.some((call) => call.cmd === "kavel_ws_connect"));
        expect(calls.map((c) => c.cmd)).toEqual(["identity_get_or_create", "kavel_ws_connect"]);
        expect(calls[1]!.args).toEqual({ url: socket.url });
        await bridge.emit("kavel-ws-open");
        await bridge.emit("kavel-ws-message", { data: '["AUTH","challenge-7"]' });
        calls = await until(bridge, (c) => c.some((call) => call.cmd === "kavel_ws_send"));
        expect(calls.find((c) => c.cmd === "identity_sign_event")!.args).toEqual({
          request: { kind: 22242, content: "", tags: [["relay", socket.relay], ["challenge", "challenge-7"]] },
        });
        expect(sentFrames(calls)).toEqual([["AUTH", expect.objectContaining({ id: "e".repeat(64), kind: 22242 })]]);
      } finally {
        await context.close();
      }
    });

    test("the page's relay client takes the connection and its login over: one connect, one login, then its requests", async () => {
      const context = await rig.chromium.browser.newContext();
      try {
        const page = await context.newPage();
        // The page's scripts wait until the relay has answered the boot script's login.
        let release!: () => void;
        const released = new Promise<void>((resolve) => (release = resolve));
        await page.route("**/assets/*.js", async (route) => {
          await released;
          await route.continue();
        });
        const bridge = await addFakeBridge(page, {}, program);
        const modules: string[] = [];
        page.on("request", (request) => {
          if (request.url().endsWith(".wasm")) modules.push(request.url());
        });
        await page.goto(rig.server.origin, { waitUntil: "commit" });
        await until(bridge, (c) => c.some((call) => call.cmd === "kavel_ws_connect"));
        await bridge.emit("kavel-ws-open");
        await bridge.emit("kavel-ws-message", { data: '["AUTH","challenge-8"]' });
        await until(bridge, (c) => c.some((call) => call.cmd === "kavel_ws_send"));
        await bridge.emit("kavel-ws-message", { data: JSON.stringify(["OK", "e".repeat(64), true, ""]) });
        // The event checks' module was asked for by the boot script, beside the scripts (the
        // browser's report of that request can come after the bridge's calls).
        await expect.poll(() => modules.length, { timeout: 15_000 }).toBe(1);
        release();
        const calls = await until(bridge, (c) => sentFrames(c).some((f) => f[0] === "REQ" && f[1] === "platform-channels"));
        expect(calls.filter((c) => c.cmd === "kavel_ws_connect")).toHaveLength(1);
        const logins = calls.filter((c) => c.cmd === "identity_sign_event" && (c.args.request as { kind: number }).kind === 22242);
        expect(logins).toHaveLength(1);
        expect(sentFrames(calls).filter((f) => f[0] === "AUTH")).toHaveLength(1);
        expect(await page.evaluate(() => window.localStorage.getItem("platform-chat-socket"))).toBe(JSON.stringify(BUILD_SOCKET));
        // The page took that fetch: the module was asked for once.
        expect(modules).toHaveLength(1);
      } finally {
        await context.close();
      }
    });
  });
});
