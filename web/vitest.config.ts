import { availableParallelism } from "node:os";
import { defineConfig, mergeConfig } from "vitest/config";
import viteConfig, { buildEnv } from "./vite.config.ts";

export default mergeConfig(
  viteConfig,
  defineConfig({
    // The deployment may have no preview host; the preview-host paths still need one under test.
    define: {
      "import.meta.env.VITE_PREVIEW_HOST": JSON.stringify(buildEnv.VITE_PREVIEW_HOST || "preview.tavrin.test"),
    },
    test: {
      environment: "happy-dom",
      include: ["src/**/*.test.{ts,tsx}", "test/**/*.test.{ts,tsx}"],
      setupFiles: ["test/setup.ts"],
      restoreMocks: true,
      // The unit tests run beside the native suites, on CI machines of two cores; a test that
      // renders a screen can take several seconds there. No test here is timed by this limit.
      testTimeout: 20_000,
      // A worker per core: the files spend most of their time setting up their environment and
      // imports, which the default (one worker fewer than the cores) left to a single worker on two.
      maxWorkers: availableParallelism(),
    },
  }),
);
