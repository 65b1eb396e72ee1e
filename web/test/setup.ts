import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach } from "vitest";
import { cleanup, configure } from "@testing-library/react";
import { readFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { resetDroppedRecordReports } from "../src/platform/records";
import { setNostrWasmSource } from "../src/platform/nostrWasm";

// The page fetches its WebAssembly module from its own origin; the tests have none and read the file.
const wasmFile = join(dirname(fileURLToPath(import.meta.url)), "../node_modules/nostr-wasm/public/out/secp256k1.wasm");
setNostrWasmSource(async () => new Uint8Array(await readFile(wasmFile)));

// Unit tests reach no other machine: a request for anywhere but this one fails at once, as one to
// an unreachable host does. (A screen rendered without a stub asked the deployment's real
// directory, and waited on its DNS.) Tests stub `fetch` for what they answer.
const loopbackFetch = globalThis.fetch;
globalThis.fetch = ((input: RequestInfo | URL, init?: RequestInit) => {
  const target = input instanceof Request ? input.url : String(input);
  let host: string | null = null;
  try {
    host = new URL(target).hostname;
  } catch {
    // A relative address: the test document's own origin.
  }
  if (host !== null && !["127.0.0.1", "localhost", "[::1]"].includes(host)) {
    return Promise.reject(new TypeError(`unit tests reach no network: ${target}`));
  }
  return loopbackFetch(input, init);
}) as typeof fetch;

// Screens that load lazily or render the whole application can take seconds on a loaded machine
// of two cores: waits give up after 10 s rather than Testing Library's default second. A test that
// passes never waits that long.
configure({ asyncUtilTimeout: 10_000 });

beforeEach(() => {
  // Every test starts with empty page storage.
  localStorage.clear();
  globalThis.indexedDB = new IDBFactory();
  // Each test sees its own first report of a dropped record.
  resetDroppedRecordReports();
});

afterEach(() => {
  cleanup();
  window.__fakeBridge?.uninstall();
});
