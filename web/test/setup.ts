import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach } from "vitest";
import { cleanup } from "@testing-library/react";

beforeEach(() => {
  // Every test starts with empty page storage.
  localStorage.clear();
  globalThis.indexedDB = new IDBFactory();
});

afterEach(() => {
  cleanup();
  window.__fakeBridge?.uninstall();
});
