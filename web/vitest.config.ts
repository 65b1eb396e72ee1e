import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { availableParallelism } from "node:os";
import { defineConfig, mergeConfig } from "vitest/config";
import viteConfig, { buildEnv } from "./vite.config.ts";

const testFiles = ["src/**/*.test.{ts,tsx}", "test/**/*.test.{ts,tsx}"];

// Each test file runs in a fresh context of its own, with its own globals, document and modules.
// Most get that context in a worker that is kept from file to file (the "vmForks" pool), which
// spares a new process, happy-dom and the setup's imports per file: about two thirds of the
// suite's processor time. A few need a process of their own:
const ownProcess = [
  // They import the build's Vite config, whose Tailwind plugin registers Node's module hooks.
  ...["src", "test"]
    .flatMap((dir) => readdirSync(join(import.meta.dirname, dir), { recursive: true, encoding: "utf8" }).map((file) => join(dir, file)))
    .filter((file) => /\.test\.tsx?$/.test(file))
    .filter((file) => /from "(\.\.?\/)+vite\.config/.test(readFileSync(join(import.meta.dirname, file), "utf8"))),
  // WebCrypto keys kept in IndexedDB: a key does not survive the copy between two contexts.
  "src/platform/identity.test.ts",
  "src/pairing/pairingApi.test.ts",
  // They replace `window.localStorage`, which the context's own global does not read through.
  "src/workspaces/tickets/TicketsPanel.test.tsx",
];

export default mergeConfig(
  viteConfig,
  defineConfig({
    // The deployment may have no preview host; the preview-host paths still need one under test.
    define: {
      "import.meta.env.VITE_PREVIEW_HOST": JSON.stringify(buildEnv.VITE_PREVIEW_HOST || "preview.tavrin.test"),
    },
    test: {
      environment: "happy-dom",
      setupFiles: ["test/setup.ts"],
      restoreMocks: true,
      // The unit tests run beside the native suites, on CI machines of two cores; a test that
      // renders a screen can take several seconds there. No test here is timed by this limit.
      testTimeout: 20_000,
      // A worker per core: the default (one worker fewer than the cores) left a single one on two.
      maxWorkers: availableParallelism(),
      projects: [
        {
          extends: true,
          // The pool's modules are served as to a browser, and Vite would prebundle the page's
          // dependencies for it first; the tests import them as they are.
          environments: { __vitest_vm__: { optimizeDeps: { noDiscovery: true, include: [] } } },
          test: { name: "unit", include: testFiles, exclude: ownProcess, pool: "vmForks" },
        },
        { extends: true, test: { name: "unit (own process)", include: ownProcess, pool: "forks" } },
      ],
    },
  }),
);
