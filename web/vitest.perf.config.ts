import { defineConfig } from "vitest/config";

// Browser benchmarks (`npm run bench:relay`): like the browser tests, against the run's test tenant
// host, but they report figures and are no part of `make test`.
export default defineConfig({
  test: {
    environment: "node",
    globalSetup: ["e2e/support/tenant-setup.ts"],
    include: ["e2e/**/*.perf.ts"],
    testTimeout: 900_000,
    hookTimeout: 300_000,
    maxWorkers: 1,
  },
});
