import { describe, expect, test } from "vitest";
import { BRIDGE_UNAVAILABLE, invoke, isNativeShell, listen } from "./bridge";
import { installFakeBridge } from "../../test/fake-bridge";

describe("bridge", () => {
  test("isNativeShell follows the flag at every call", () => {
    expect(isNativeShell()).toBe(false);
    window.__TAVRIN_SHELL__ = 1;
    expect(isNativeShell()).toBe(true);
    window.__TAVRIN_SHELL__ = "";
    expect(isNativeShell()).toBe(false);
    delete window.__TAVRIN_SHELL__;
  });

  test("outside the desktop program invoke and listen reject with a plain text", async () => {
    await expect(invoke("desktop_install_kind")).rejects.toBe(BRIDGE_UNAVAILABLE);
    await expect(listen("host-sse-chunk", () => {})).rejects.toBe(BRIDGE_UNAVAILABLE);
  });

  test("invoke sends the command with its arguments (empty by default) and resolves with the reply", async () => {
    const bridge = installFakeBridge({ desktop_install_kind: { ok: "appimage" } });
    bridge.handle("echo", (args) => args);
    expect(await invoke("desktop_install_kind")).toBe("appimage");
    expect(await invoke("echo", { a: 1, gone: undefined })).toEqual({ a: 1 });
    expect(bridge.calls).toEqual([
      { cmd: "desktop_install_kind", args: {} },
      { cmd: "echo", args: { a: 1 } },
    ]);
  });

  test.each([
    { name: "a native text", reason: "Command nope not found", text: "Command nope not found" },
    { name: "an Error object", reason: new Error("boom"), text: "boom" },
    { name: "another value", reason: 42, text: "42" },
  ])("a failure given as $name is rejected as the plain text", async ({ reason, text }) => {
    window.__TAVRIN_SHELL__ = true;
    window.__TAVRIN__ = { invoke: () => Promise.reject(reason), listen: () => Promise.reject(reason) };
    await expect(invoke("x")).rejects.toBe(text);
    await expect(listen("x", () => {})).rejects.toBe(text);
    delete window.__TAVRIN_SHELL__;
    delete window.__TAVRIN__;
  });

  test("an unknown command fails with the program's text", async () => {
    installFakeBridge();
    await expect(invoke("nope")).rejects.toBe("Command nope not found");
  });

  test("listen delivers events in order until removed; removing twice is harmless", async () => {
    const bridge = installFakeBridge();
    const seen: unknown[] = [];
    const stop = await listen<number>("tick", (e) => seen.push([e.event, e.payload]));
    bridge.emit("tick", 1);
    bridge.emit("tock", 9);
    bridge.emit("tick", 2);
    stop();
    stop();
    bridge.emit("tick", 3);
    expect(seen).toEqual([["tick", 1], ["tick", 2]]);
    expect(bridge.listenerCount("tick")).toBe(0);
  });
});
