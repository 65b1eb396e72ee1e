import { chromium, type Browser } from "playwright-core";
import { existsSync } from "node:fs";

// Debian's Chromium; the browsers Playwright would download cannot be fetched on these machines.
const CHROMIUM = process.env.TAVRIN_CHROMIUM ?? "/usr/lib/chromium/chromium";

export interface RunningBrowser {
  browser: Browser;
  close(): Promise<void>;
}

export async function launchChromium(): Promise<RunningBrowser> {
  if (!existsSync(CHROMIUM)) throw new Error(`Chromium not found at ${CHROMIUM} (set TAVRIN_CHROMIUM)`);
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
  // launch() gives every run a fresh temporary profile and removes it on close.
  return { browser, close: () => browser.close() };
}
