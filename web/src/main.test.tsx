import { afterEach, describe, expect, test, vi } from "vitest";
import { act, waitFor } from "@testing-library/react";
import type { Root } from "react-dom/client";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { installFakeBridge } from "../test/fake-bridge";
import { repositoryRoot } from "../vite.config";

// The roots the boot makes: each is unmounted when its test ends. A shell left mounted went on
// after the file's environment was gone (its identity's answer reached a store whose listener
// needed `window`), and that error failed the whole unit run.
const roots = vi.hoisted(() => [] as Root[]);
vi.mock("react-dom/client", async (importOriginal) => {
  const original = await importOriginal<typeof import("react-dom/client")>();
  return {
    ...original,
    createRoot: (...args: Parameters<typeof original.createRoot>) => {
      const made = original.createRoot(...args);
      roots.push(made);
      return made;
    },
  };
});

// The test loads the whole application graph fresh (a few seconds of transforms alone), which on a
// loaded machine runs past the default limit.
describe("boot", { timeout: 120_000 }, () => {
  let root: HTMLElement | null = null;
  afterEach(() => {
    act(() => {
      for (const made of roots.splice(0)) made.unmount();
    });
    root?.remove();
  });

  test("js, appearance, then the identity asked before React renders; local storage read once", async () => {
    root = document.createElement("div");
    root.id = "root";
    document.body.append(root);
    localStorage.setItem("platform-settings", JSON.stringify({ appearance: { colorMode: "dark" } }));
    document.documentElement.classList.remove("dark");

    const phases: string[] = [];
    const setAttribute = Element.prototype.setAttribute;
    vi.spyOn(Element.prototype, "setAttribute").mockImplementation(function (this: Element, name: string, value: string) {
      if (this === document.documentElement && name === "data-boot-phase") phases.push(value);
      setAttribute.call(this, name, value);
    });
    const reads = vi.spyOn(Storage.prototype, "getItem");

    // What stood when the identity was asked for: the phases, the reads, the root's content.
    let atIdentity: { phases: string[]; reads: unknown[]; rendered: number; dark: boolean } | null = null;
    const bridge = installFakeBridge();
    bridge.handle("identity_get_or_create", () => {
      atIdentity ??= {
        phases: [...phases],
        reads: reads.mock.calls.map((call) => call[0]),
        rendered: root!.childElementCount,
        dark: document.documentElement.classList.contains("dark"),
      };
      return new Promise(() => {});
    });

    vi.resetModules();
    await import("./main");

    expect(atIdentity).toEqual({ phases: ["js", "appearance"], reads: ["platform-settings"], rendered: 0, dark: true });
    expect(bridge.calls[0]?.cmd).toBe("identity_get_or_create");
    // The shell renders and records its phase; the relay takes the identity already asked for.
    // On a loaded machine the first render can take longer than waitFor's default second.
    await waitFor(() => expect(phases).toContain("react"), { timeout: 30_000 });
    expect(root.childElementCount).toBeGreaterThan(0);
    expect(bridge.callsOf("identity_get_or_create")).toHaveLength(1);
  });

  test("with the event checks' module fetched already by the document, the shell renders once the checks are loaded", async () => {
    root = document.createElement("div");
    root.id = "root";
    document.body.append(root);
    const bytes = new Uint8Array(await readFile(join(repositoryRoot, "web/node_modules/nostr-wasm/public/out/secp256k1.wasm"))).buffer;
    (window as { __tavrinEarlyWasm?: unknown }).__tavrinEarlyWasm = Object.assign(Promise.resolve(bytes), { here: true });
    // The identity stays unanswered: this test is about the render, and nothing starts after it.
    installFakeBridge().handle("identity_get_or_create", () => new Promise(() => {}));

    vi.resetModules();
    const verifier = await import("./chat/eventVerifier");
    const backends: string[] = [];
    const rendered = new MutationObserver(() => backends.push(verifier.eventVerifierBackend()));
    rendered.observe(root, { childList: true });
    await import("./main");
    await waitFor(() => expect(backends.length).toBeGreaterThan(0), { timeout: 30_000 });
    rendered.disconnect();
    expect(backends[0]).toBe("wasm");
    expect(roots).toHaveLength(1);
  });
});
