// The scenarios' AppDriver (test/desktop/scenarios/driver.d.mts) over a Playwright page in
// Chromium: the same scenarios the desktop suite runs in the real window run here on the page.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import type { AppDriver } from "../../../test/desktop/scenarios/index.mjs";
import { pagePubkey } from "./app-page";
const byTestId = (testId: string) => `[data-testid="${testId}"]`;

export function playwrightApp(page: Page, { screenshots }: { screenshots: string }): AppDriver {
  const run = async <T = unknown>(body: string, ...args: unknown[]): Promise<T> =>
    (await page.evaluate(`(async (args) => { ${body} })(${JSON.stringify(args)})`)) as T;
  return {
    runtime: "chromium",
    run,
    async waitFor(testId, { timeoutMs = 30_000 } = {}) {
      await page.waitForSelector(byTestId(testId), { state: "attached", timeout: timeoutMs });
    },
    async waitGone(testId, { timeoutMs = 30_000 } = {}) {
      await page.waitForSelector(byTestId(testId), { state: "detached", timeout: timeoutMs });
    },
    // Polled from here: the page's content-security policy refuses the string evaluation inside
    // the page that waiting for a function given as text would need.
    async waitUntil<T = unknown>(expression: string, { timeoutMs = 30_000, args = [] }: { timeoutMs?: number; args?: unknown[] } = {}) {
      const script = `((args) => (${expression}))(${JSON.stringify(args)})`;
      const end = Date.now() + timeoutMs;
      for (;;) {
        const value: unknown = await page.evaluate(script);
        if (value) return value as T;
        if (Date.now() > end) throw new Error(`waited ${timeoutMs} ms for ${expression}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    },
    text: (testId) => page.evaluate((selector) => document.querySelector(selector)?.textContent ?? null, byTestId(testId)),
    async click(testId) {
      await page.click(byTestId(testId));
    },
    async drag(testId, from, to) {
      const box = await page.locator(byTestId(testId)).first().boundingBox();
      if (!box) throw new Error(`${testId} is not on screen`);
      const cx = box.x + box.width / 2;
      const cy = box.y + box.height / 2;
      await page.mouse.move(cx + from.x, cy + from.y);
      await page.mouse.down();
      await page.mouse.move(cx + to.x, cy + to.y, { steps: 4 });
      await page.mouse.up();
    },
    async type(testId, text, { submit = false } = {}) {
      await page.fill(byTestId(testId), text);
      if (submit) await page.press(byTestId(testId), "Enter");
    },
    async press(keys) {
      await page.keyboard.press(keys);
    },
    async attachFile(testId, path) {
      await page.setInputFiles(byTestId(testId), path);
    },
    async go(hash) {
      await page.evaluate((value) => {
        window.location.hash = value;
      }, hash);
    },
    async reload() {
      await page.reload();
    },
    // A browser keeps no program to restart: the page starts afresh on the same profile.
    async restart() {
      await page.reload();
      await page.waitForSelector(byTestId("app-sidebar"), { state: "attached", timeout: 60_000 });
    },
    pubkey: () => pagePubkey(page),
    async screenshot(name) {
      mkdirSync(screenshots, { recursive: true });
      const path = join(screenshots, `chromium-${name}.png`);
      await page.screenshot({ path });
      return path;
    },
  };
}
