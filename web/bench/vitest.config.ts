import { defineConfig } from "vitest/config";

// The page's browser benchmarks of web/bench (npm run bench:page, run by make bench): Chromium on
// a test build of their own page; they report figures and are no part of make test.
export default defineConfig({
  test: {
    environment: "node",
    include: ["bench/**/*.perf.ts"],
    // The live chat model's benchmark plays its community on the run's test tenant host.
    globalSetup: ["e2e/support/tenant-setup.ts"],
    testTimeout: 900_000,
    hookTimeout: 300_000,
    maxWorkers: 1,
  },
});
