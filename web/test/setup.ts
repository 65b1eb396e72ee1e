import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach } from "vitest";
import { cleanup, configure } from "@testing-library/react";
import { resetDroppedRecordReports } from "../src/platform/records";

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
