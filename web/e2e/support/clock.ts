// Playwright's page clock, once installed, runs on with the real one until it is paused; a test
// that counts a time-out on it pauses it first, so only the time the test runs forward counts.
import type { Page } from "playwright-core";

/**
 * Stops the page's installed clock about now. `pauseAt` takes a time ahead of the page's clock,
 * which runs on meanwhile: a time it has passed already leaves it paused where it was, and the
 * next try, further ahead, then holds.
 */
export async function pauseClock(page: Page): Promise<void> {
  for (let ahead = 50; ; ahead *= 4) {
    try {
      await page.clock.pauseAt(await page.evaluate((ms) => Date.now() + ms, ahead));
      return;
    } catch (error) {
      if (!String(error).includes("to the past") || ahead > 10_000) throw error;
    }
  }
}
