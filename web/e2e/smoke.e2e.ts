import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startBuiltPage, type BuiltPage } from "./support/built-page";
import { addFakeBridge } from "./support/fake-bridge-page";

describe("built page", () => {
  let rig: BuiltPage;

  beforeAll(async () => {
    rig = await startBuiltPage();
  });
  afterAll(async () => {
    await rig?.close();
  });

  test("in a plain browser it says it runs outside the desktop program", async () => {
    const page = await rig.chromium.browser.newPage();
    await page.goto(rig.server.origin);
    await expect.poll(() => page.getByTestId("outside-desktop").textContent()).toContain("outside the desktop program");
    expect(await page.getByTestId("install-kind").count()).toBe(0);
    await page.close();
  });

  test.each([
    { answer: { ok: "appimage" }, testId: "install-kind", text: "appimage" },
    { answer: { err: "Command desktop_install_kind not found" }, testId: "bridge-error", text: "Command desktop_install_kind not found" },
  ])("inside the desktop program it shows the answer to desktop_install_kind ($testId)", async ({ answer, testId, text }) => {
    const page = await rig.chromium.browser.newPage();
    const bridge = await addFakeBridge(page, { desktop_install_kind: answer });
    await page.goto(rig.server.origin);
    await expect.poll(() => page.getByTestId(testId).textContent()).toBe(text);
    // Besides the title bar's window calls (its title, its maximised state), the page asks this alone.
    await expect.poll(() => bridge.calls()).toContainEqual({ cmd: "plugin:window|set_title", args: { value: "Tavrin" } });
    const calls = await bridge.calls();
    expect(calls.filter((c) => !c.cmd.startsWith("plugin:window|"))).toEqual([{ cmd: "desktop_install_kind", args: {} }]);
    await page.close();
  });
});
