import { describe, expect, test, vi } from "vitest";
import { installFakeBridge } from "../../test/fake-bridge";
import { openExternalLink, openUrlExternally } from "./openUrl";

describe("opening addresses outside the page", () => {
  test("openUrlExternally asks the URL opener and hands on its refusal", async () => {
    const bridge = installFakeBridge({ "plugin:opener|open_url": { ok: null } });
    await openUrlExternally("https://example.test/a");
    await openUrlExternally("https://example.test/b", "firefox");
    expect(bridge.callsOf("plugin:opener|open_url").map((c) => c.args)).toEqual([
      { url: "https://example.test/a" },
      { url: "https://example.test/b", with: "firefox" },
    ]);
    bridge.answer("plugin:opener|open_url", { err: "Not allowed to open url file:///etc/passwd" });
    await expect(openUrlExternally("file:///etc/passwd")).rejects.toBe("Not allowed to open url file:///etc/passwd");
  });

  test("openExternalLink in the desktop build does not wait, and a refusal goes nowhere", async () => {
    const bridge = installFakeBridge();
    let answer: (value: unknown) => void = () => {};
    bridge.handle("plugin:opener|open_url", () => new Promise((resolve) => (answer = resolve)));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(openExternalLink("https://auth.example.test/start")).toBeUndefined();
    await vi.waitFor(() => expect(bridge.callsOf("plugin:opener|open_url")).toHaveLength(1));
    answer(null);
    bridge.handle("plugin:opener|open_url", () => {
      throw "Failed to open url";
    });
    openExternalLink("https://auth.example.test/again");
    await vi.waitFor(() => expect(warn).toHaveBeenCalled());
  });

  test("openExternalLink in a plain browser clicks a hidden new-tab link and removes it", () => {
    const clicked: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this);
    });
    openExternalLink("https://example.test/docs");
    expect(clicked).toHaveLength(1);
    expect(clicked[0]).toMatchObject({ href: "https://example.test/docs", target: "_blank", rel: "noopener noreferrer" });
    expect(clicked[0]!.isConnected).toBe(false);
  });
});
