import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startBuiltPage, type BuiltPage } from "./support/built-page";
import { addFakeBridge } from "./support/fake-bridge-page";

// The shipped page boots into the application, in a plain browser and inside the desktop program.
// Its default community is the deployment's, which no test reaches: the shell stands, its gate
// waits or shows the directory's failure.
describe("built page", () => {
  let rig: BuiltPage;

  beforeAll(async () => {
    rig = await startBuiltPage();
  });
  afterAll(async () => {
    await rig?.close();
  });

  test("in a plain browser it boots into the shell without an error", async () => {
    const page = await rig.chromium.browser.newPage();
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(rig.server.origin);
    await page.getByTestId("app-sidebar").waitFor();
    expect(await page.getByTestId("app-title").textContent()).toBe("Tavrin");
    expect(await page.getByTestId("shell-error-boundary").count()).toBe(0);
    expect(errors).toEqual([]);
    await page.close();
  });

  test("inside the desktop program its first native call asks for the identity", async () => {
    const page = await rig.chromium.browser.newPage();
    const bridge = await addFakeBridge(page, {
      identity_get_or_create: { ok: { public_key: "a".repeat(64), created: false } },
      kavel_ws_connect: { err: "kavel_ws_connect: unreachable" },
      host_http_request: { err: "host request failed: unreachable" },
      directory_http_request: { err: "host request failed: unreachable" },
    });
    await page.goto(rig.server.origin);
    await page.getByTestId("app-sidebar").waitFor();
    await expect.poll(async () => (await bridge.calls()).some((c) => c.cmd === "kavel_ws_connect")).toBe(true);
    // Besides the title bar's window calls, the identity comes first: it is asked for before React renders.
    const calls = (await bridge.calls()).filter((c) => !c.cmd.startsWith("plugin:"));
    expect(calls[0]).toEqual({ cmd: "identity_get_or_create", args: {} });
    expect(calls.filter((c) => c.cmd === "identity_get_or_create")).toHaveLength(1);
    await page.close();
  });
});
