import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startBuiltPage, type BuiltPage } from "./support/built-page";

// The built style sheet on the built page document, with the page's script held back: elements are
// placed by hand and the computed styles read back.

const SOURCES = fileURLToPath(new URL("../src", import.meta.url));

/**
 * Colour utilities the page's markup names: "bg-" and "text-" followed by a word such as
 * "popover-foreground", with the opacity modifier as written ("bg-black/50"). A utility written only
 * behind a variant ("hover:text-destructive-foreground") is probed as it is written bare, with the
 * variant's rule looked up in the sheet instead.
 */
function markupColourNames(): { surfaces: string[]; texts: string[]; variants: string[] } {
  const surfaces = new Set<string>();
  const texts = new Set<string>();
  const variants = new Set<string>();
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (/\.tsx?$/.test(entry.name) && !/\.(test|bench)\./.test(entry.name)) {
        // A palette colour ("bg-amber-500") or an arbitrary value ("bg-[#000]") is the framework's own.
        const utility = /(?<![\w:-])((?:[a-z-]+:)*)(bg|text)-([a-z]+(?:-[a-z]+)*)(\/\d+)?(?![\w[/-])/g;
        for (const [, variant, kind, name, opacity = ""] of readFileSync(path, "utf8").matchAll(utility)) {
          const written = `${name}${opacity}`;
          if (variant) variants.add(`${variant}${kind}-${written}`);
          else (kind === "bg" ? surfaces : texts).add(written);
        }
      }
    }
  };
  walk(SOURCES);
  surfaces.delete("transparent");
  // Of the text utilities, those naming a colour token (the rest are sizes and alignments).
  const base = (name: string) => name.replace(/\/\d+$/, "");
  const surfaceNames = new Set([...surfaces].map(base));
  const isToken = (name: string) => surfaceNames.has(name) || name === "foreground" || name.endsWith("-foreground");
  const tokens = [...texts].filter((name) => isToken(base(name)));
  const variantTokens = [...variants].filter((cls) => {
    const [, kind, name] = /(bg|text)-([a-z-]+)(?:\/\d+)?$/.exec(cls) ?? [];
    return kind === "bg" ? name !== "transparent" : isToken(name ?? "");
  });
  return { surfaces: [...surfaces].sort(), texts: tokens.sort(), variants: variantTokens.sort() };
}

describe("theme style sheet", () => {
  let rig: BuiltPage;
  let page: Page;

  beforeAll(async () => {
    rig = await startBuiltPage();
    page = await rig.chromium.browser.newPage({ colorScheme: "light" });
    await page.route("**/assets/*.js", (route) => route.abort());
    await page.goto(rig.server.origin);
    await page.evaluate(() => {
      // Colour transitions would show values half-way; the values at rest are what is checked.
      const still = document.createElement("style");
      still.textContent = "* { transition: none !important; }";
      document.head.append(still);
      document.body.innerHTML = `
        <div data-testid="app-sidebar">
          <button class="sidebar-menu-button" data-active="true" id="tinted-row">row</button>
        </div>
        <button class="sidebar-menu-button" data-active="true" id="plain-row">row</button>
        <div class="kavel-theme-gradient-layer-light" id="light-layer"></div>
        <div class="kavel-theme-gradient-layer-dark" id="dark-layer"></div>
        <div data-kavel-content-surface id="surface"></div>
        <div data-chat-align="left" id="row"><p data-testid="chat-bubble-1" id="bubble">hi</p></div>
        <span class="agent-activity-shimmer" id="shimmer">working</span>
        <div data-testid="sidebar-plugins-footer" id="plugins-foot"></div>
        <div data-sidebar="footer" id="profile-foot"></div>`;
    });
  });
  afterAll(async () => {
    await rig?.close();
  });

  // Resets the document element to a known state, then applies the given attributes and class.
  async function styleOf(
    id: string,
    props: string[],
    root: { dark?: boolean; attrs?: Record<string, string>; style?: Record<string, string> } = {},
  ): Promise<Record<string, string>> {
    return page.evaluate(
      ({ id, props, root }) => {
        const el = document.documentElement;
        for (const name of el.getAttributeNames()) if (name !== "lang") el.removeAttribute(name);
        el.setAttribute("data-kavel-sidebar", "");
        el.classList.toggle("dark", !!root.dark);
        for (const [k, v] of Object.entries(root.attrs ?? {})) {
          if (v === "<absent>") el.removeAttribute(k);
          else el.setAttribute(k, v);
        }
        for (const [k, v] of Object.entries(root.style ?? {})) el.style.setProperty(k, v);
        const target = id === "root" ? el : document.getElementById(id)!;
        const cs = getComputedStyle(target);
        return Object.fromEntries(props.map((p) => [p, cs.getPropertyValue(p).trim()]));
      },
      { id, props, root },
    );
  }

  test("design tokens switch with the class dark; primary keeps its light value", async () => {
    const tokens = ["--background", "--card", "--primary", "--primary-foreground", "--sidebar-ring", "--border"];
    expect(await styleOf("root", tokens)).toEqual({
      "--background": "220 23.08% 94.9%",
      "--card": "0 0% 100%",
      "--primary": "243 73% 64%",
      "--primary-foreground": "0 0% 100%",
      "--sidebar-ring": "243 73% 64%",
      "--border": "225 13.56% 76.86%",
    });
    expect(await styleOf("root", tokens, { dark: true })).toEqual({
      "--background": "232 23.4% 18.43%",
      "--card": "232 23.4% 18.43%",
      "--primary": "243 73% 64%",
      "--primary-foreground": "0 0% 100%",
      "--sidebar-ring": "231 15.61% 33.92%",
      "--border": "231 15.61% 33.92%",
    });
  });

  test("every surface and text colour the markup names is in the sheet: menus and popovers are opaque", async () => {
    const { surfaces, texts, variants } = markupColourNames();
    expect(surfaces).toContain("popover");
    expect(texts).toContain("popover-foreground");
    const missing = await page.evaluate(
      ({ surfaces, texts, variants }) => {
        const out: string[] = [];
        const probe = document.createElement("div");
        probe.style.color = "rgb(1, 2, 3)";
        const child = probe.appendChild(document.createElement("span"));
        document.body.append(probe);
        for (const name of surfaces) {
          child.className = `bg-${name}`;
          if (getComputedStyle(child).backgroundColor === "rgba(0, 0, 0, 0)") out.push(child.className);
        }
        for (const name of texts) {
          child.className = `text-${name}`;
          if (getComputedStyle(child).color === "rgb(1, 2, 3)") out.push(child.className);
        }
        probe.remove();
        // A utility behind a variant has a rule of its own, "hover:text-x" as ".hover\:text-x:hover".
        const selectors: string[] = [];
        const collect = (rules: CSSRuleList) => {
          for (const rule of Array.from(rules)) {
            if (rule instanceof CSSStyleRule) selectors.push(...rule.selectorText.split(",").map((s) => s.trim()));
            if ("cssRules" in rule) collect((rule as CSSGroupingRule).cssRules);
          }
        };
        for (const sheet of Array.from(document.styleSheets)) collect(sheet.cssRules);
        const hasRule = (cls: string) => {
          const selector = `.${CSS.escape(cls)}`;
          return selectors.some((s) => s.startsWith(selector) && !/^[\w\\-]/.test(s.slice(selector.length)));
        };
        for (const cls of variants) if (!hasRule(cls)) out.push(cls);
        return out;
      },
      { surfaces, texts, variants },
    );
    expect(missing).toEqual([]);
  });

  test("content surface is white in light mode and a near-black grey in dark mode", async () => {
    expect((await styleOf("surface", ["background-color"]))["background-color"]).toBe("rgb(255, 255, 255)");
    expect((await styleOf("surface", ["background-color"], { dark: true }))["background-color"]).toBe("rgb(26, 26, 26)");
  });

  test("gradient layers follow the colour mode only under the tinted sidebar", async () => {
    const props = ["opacity", "background-image"];
    const light = await styleOf("light-layer", props);
    expect(light.opacity).toBe("1");
    expect(light["background-image"]).toContain("linear-gradient");
    expect((await styleOf("dark-layer", props)).opacity).toBe("0");
    expect((await styleOf("light-layer", props, { dark: true })).opacity).toBe("0");
    expect((await styleOf("dark-layer", props, { dark: true })).opacity).toBe("1");
    const untinted = await styleOf("light-layer", props, { attrs: { "data-kavel-sidebar": "<absent>" } });
    expect(untinted["background-image"]).toBe("none");
  });

  test("the sidebar's foot: a sheen over the gradient in light mode, over the gradient's dark colour in dark mode", async () => {
    for (const id of ["plugins-foot", "profile-foot"]) {
      const light = await styleOf(id, ["background-color", "background-image"]);
      expect(light["background-color"]).toBe("rgba(0, 0, 0, 0)");
      expect(light["background-image"]).toContain("linear-gradient");
      expect((await styleOf(id, ["background-color"], { dark: true }))["background-color"]).toBe("rgb(47, 42, 106)");
    }
  });

  test("active sidebar rows: tinted surfaces in the sidebar, the active colour elsewhere, accents inline", async () => {
    const bg = ["background-color"];
    expect((await styleOf("tinted-row", bg))["background-color"]).toBe("rgba(0, 0, 0, 0.07)");
    expect((await styleOf("tinted-row", bg, { dark: true }))["background-color"]).toBe("rgba(255, 255, 255, 0.16)");
    expect((await styleOf("tinted-row", bg, { attrs: { "data-prominent-active-tab": "" } }))["background-color"]).toBe(
      "rgba(255, 255, 255, 0.82)",
    );
    expect((await styleOf("tinted-row", bg, { attrs: { "data-kavel-sidebar": "<absent>" } }))["background-color"]).toBe(
      "rgb(103, 96, 230)",
    );
    // An accent colour replaces the active colour in both modes.
    for (const dark of [false, true]) {
      const row = await styleOf("plain-row", ["background-color", "font-weight"], {
        dark,
        style: { "--sidebar-active": "0 100% 50%" },
      });
      expect(row).toEqual({ "background-color": "rgb(255, 0, 0)", "font-weight": "600" });
    }
  });

  test.each([
    { size: "smaller", density: "compact", font: "12.1875px", gap: "3.75px" },
    { size: "default", density: "comfortable", font: "14px", gap: "8px" },
    { size: "larger", density: "spacious", font: "17px", gap: "14.875px" },
  ])("font size $size and density $density", async ({ size, density, font, gap }) => {
    const attrs = { "data-font-size": size, "data-conversation-density": density };
    expect((await styleOf("bubble", ["font-size"], { attrs }))["font-size"]).toBe(font);
    expect((await styleOf("row", ["margin-bottom"], { attrs }))["margin-bottom"]).toBe(gap);
  });

  test("the shimmer stops when reduced motion is preferred", async () => {
    expect((await styleOf("shimmer", ["animation-name"]))["animation-name"]).toBe("agent-activity-shimmer");
    await page.emulateMedia({ reducedMotion: "reduce" });
    const still = await styleOf("shimmer", ["animation-name", "background-image"]);
    await page.emulateMedia({ reducedMotion: "no-preference" });
    expect(still).toEqual({ "animation-name": "none", "background-image": "none" });
  });
});
