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
