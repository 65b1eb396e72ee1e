import { defineConfig } from "vitest/config";

// Browser tests: each file starts its own static server and Chromium, so they run in Node.
export default defineConfig({
  test: {
    environment: "node",
    include: ["e2e/**/*.e2e.ts"],
    testTimeout: 30_000,
    hookTimeout: 30_000,
    maxWorkers: 2,
  },
});
