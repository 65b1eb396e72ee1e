import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { PAGE_POLICY_FILE } from "../scripts/page-policy.mjs";
import { dist, startBuiltPage, type BuiltPage } from "./support/built-page";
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

  test("the document comes with the build's content-security policy: what others put into it does not run or load", async () => {
    const page = await rig.chromium.browser.newPage();
    const response = await page.goto(rig.server.origin);
    expect(response?.headers()["content-security-policy"]).toBe(readFileSync(join(dist, PAGE_POLICY_FILE), "utf8").trim());
    await page.getByTestId("app-sidebar").waitFor();
    const refused = await page.evaluate(async () => {
      const violations: string[] = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(`${e.violatedDirective} ${e.blockedURI}`));
      const w = window as unknown as { injected?: string[] };
      w.injected = [];
      const inline = document.createElement("script");
      inline.textContent = "window.injected.push('inline');";
      document.head.appendChild(inline);
      const handler = document.createElement("img");
      handler.setAttribute("onerror", "window.injected.push('handler')");
      handler.src = "data:,not an image";
      document.body.appendChild(handler);
      const remote = document.createElement("script");
      remote.src = "https://scripts.elsewhere.test/x.js";
      document.head.appendChild(remote);
      const frame = document.createElement("iframe");
      frame.src = "https://pages.elsewhere.test/";
      document.body.appendChild(frame);
      await new Promise<void>((resolve) => {
        const check = () => (violations.length >= 4 ? resolve() : setTimeout(check, 20));
        check();
      });
      return { ran: w.injected, violations: violations.sort() };
    });
    expect(refused.ran).toEqual([]);
    expect(refused.violations).toEqual([
      "frame-src https://pages.elsewhere.test",
      "script-src-attr inline",
      "script-src-elem https://scripts.elsewhere.test/x.js",
      "script-src-elem inline",
    ]);
    await page.close();
  });
});
