import { defineConfig } from "vitest/config";
import { nostrWasmModuleAlias } from "./vite.config.ts";

// Browser tests: each file starts its own static server and Chromium, so they run in Node. One
// test tenant host serves the whole run; files make their tenants on it (e2e/support/tenant.ts).
// A page built with the same values is built once per run and shared (e2e/support/harness.ts).
export default defineConfig({
  // Files that import page modules in Node reach the signature module as the page build does.
  resolve: { alias: [nostrWasmModuleAlias] },
  test: {
    environment: "node",
    globalSetup: ["e2e/support/tenant-setup.ts", "e2e/support/page-build-cache.ts"],
    include: ["e2e/**/*.e2e.ts"],
    testTimeout: 30_000,
    hookTimeout: 30_000,
    maxWorkers: 2,
  },
});
