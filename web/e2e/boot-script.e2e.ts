import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startBuiltPage, type BuiltPage } from "./support/built-page";
import { addFakeBridge } from "./support/fake-bridge-page";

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
      expect(await bridge.calls()).toEqual([{ cmd: "identity_get_or_create", args: {} }]);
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
});
