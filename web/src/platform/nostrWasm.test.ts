import { afterEach, describe, expect, it, vi } from "vitest";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { repositoryRoot } from "../../vite.config.ts";
import { fetchNostrWasmModule, loadNostrWasm, setNostrWasmSource, type NostrWasmSource } from "./nostrWasm";

const moduleFile = join(repositoryRoot, "web/node_modules/nostr-wasm/public/out/secp256k1.wasm");
const fromFile: NostrWasmSource = async () => new Uint8Array(await readFile(moduleFile));

afterEach(() => {
  vi.unstubAllGlobals();
  setNostrWasmSource(fromFile);
});

describe("the WebAssembly module", () => {
  it("is read once, however many ask for it at the same time", async () => {
    const source = vi.fn(fromFile);
    setNostrWasmSource(source);
    const [a, b] = await Promise.all([loadNostrWasm(), loadNostrWasm()]);
    expect(a).not.toBeNull();
    expect(b).toBe(a);
    expect(await loadNostrWasm()).toBe(a);
    expect(source).toHaveBeenCalledTimes(1);
  });

  it.each<[string, NostrWasmSource]>([
    ["fails", () => Promise.reject(new Error("offline"))],
    ["has none", () => Promise.resolve(null)],
    ["gives bytes that are no module", () => Promise.resolve(new Uint8Array([1, 2, 3]))],
  ])("is null (the checks stay in JavaScript) when its source %s", async (_name, source) => {
    setNostrWasmSource(source);
    expect(await loadNostrWasm()).toBeNull();
  });

  it("is fetched from the page's own origin, as a file of the build", async () => {
    const bytes = await readFile(moduleFile);
    const fetched: string[] = [];
    vi.stubGlobal("fetch", (url: URL) => {
      fetched.push(url.href);
      return Promise.resolve(new Response(bytes));
    });
    expect(new Uint8Array((await fetchNostrWasmModule())!)).toEqual(new Uint8Array(bytes));
    expect(fetched).toHaveLength(1);
    expect(new URL(fetched[0]!).origin).toBe(location.origin);
    expect(fetched[0]).toMatch(/\.wasm$/);
    vi.stubGlobal("fetch", () => Promise.resolve(new Response("no such file", { status: 404 })));
    expect(await fetchNostrWasmModule()).toBeNull();
  });

  it("is taken from the boot script's fetch when it made one, once; fetched here when that one failed", async () => {
    const bytes = new Uint8Array(await readFile(moduleFile)).buffer;
    const fetched: string[] = [];
    vi.stubGlobal("fetch", (url: URL) => {
      fetched.push(url.href);
      return Promise.resolve(new Response(bytes));
    });
    const early = window as { __tavrinEarlyWasm?: Promise<ArrayBuffer | null> };
    early.__tavrinEarlyWasm = Promise.resolve(bytes);
    expect(await fetchNostrWasmModule()).toBe(bytes);
    expect(fetched).toEqual([]);
    expect(early.__tavrinEarlyWasm).toBeUndefined();
    early.__tavrinEarlyWasm = Promise.resolve(null);
    expect(new Uint8Array((await fetchNostrWasmModule())!)).toEqual(new Uint8Array(bytes));
    expect(fetched).toHaveLength(1);
  });
});
