import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { fileURLToPath } from "node:url";
import { existsSync } from "node:fs";
import { launchChromium, type RunningBrowser } from "./support/browser";
import { serveDirectory, type RunningServer } from "./support/static-server";
import { addFakeBridge } from "./support/fake-bridge-page";

const dist = fileURLToPath(new URL("../dist", import.meta.url));

describe("built page", () => {
  let server: RunningServer;
  let chromium: RunningBrowser;

  beforeAll(async () => {
    if (!existsSync(`${dist}/index.html`)) throw new Error("web/dist is missing: run npm run build first");
    server = await serveDirectory(dist);
    chromium = await launchChromium();
  });
  afterAll(async () => {
    await chromium?.close();
    await server?.close();
  });

  test("in a plain browser it says it runs outside the desktop program", async () => {
    const page = await chromium.browser.newPage();
    await page.goto(server.origin);
    await expect.poll(() => page.getByTestId("outside-desktop").textContent()).toContain("outside the desktop program");
    expect(await page.getByTestId("install-kind").count()).toBe(0);
    await page.close();
  });

  test.each([
    { answer: { ok: "appimage" }, testId: "install-kind", text: "appimage" },
    { answer: { err: "Command desktop_install_kind not found" }, testId: "bridge-error", text: "Command desktop_install_kind not found" },
  ])("inside the desktop program it shows the answer to desktop_install_kind ($testId)", async ({ answer, testId, text }) => {
    const page = await chromium.browser.newPage();
    const bridge = await addFakeBridge(page, { desktop_install_kind: answer });
    await page.goto(server.origin);
    await expect.poll(() => page.getByTestId(testId).textContent()).toBe(text);
    expect(await bridge.calls()).toEqual([{ cmd: "desktop_install_kind", args: {} }]);
    await page.close();
  });
});
