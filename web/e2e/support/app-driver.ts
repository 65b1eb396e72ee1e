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
    async waitUntil<T = unknown>(expression: string, { timeoutMs = 30_000, args = [] }: { timeoutMs?: number; args?: unknown[] } = {}) {
      const handle = await page.waitForFunction(`((args) => (${expression}))(${JSON.stringify(args)})`, null, { timeout: timeoutMs, polling: 50 });
      return (await handle.jsonValue()) as T;
    },
    text: (testId) => page.evaluate((selector) => document.querySelector(selector)?.textContent ?? null, byTestId(testId)),
    async click(testId) {
      await page.click(byTestId(testId));
    },
    async type(testId, text, { submit = false } = {}) {
      await page.fill(byTestId(testId), text);
      if (submit) await page.press(byTestId(testId), "Enter");
    },
    async go(hash) {
      await page.evaluate((value) => {
        window.location.hash = value;
      }, hash);
    },
    async reload() {
      await page.reload();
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
