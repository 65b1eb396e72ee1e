import { build } from "vite";
import tailwindcss from "@tailwindcss/vite";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { defineBuildEnv, makeBuildEnv, type DeploymentValues } from "../../vite.config.ts";
import { launchChromium, type RunningBrowser } from "./browser";
import { serveDirectory, type RunningServer } from "./static-server";

export interface BuiltHarness {
  dir: string;
  remove(): Promise<void>;
}

/**
 * Deployment values for a test build over the shipped ones: another tenant host (a host of the
 * test tenant domain for remote mode), the test tenant's agent keys; `env` sets build values
 * directly.
 */
export interface HarnessBuildOptions extends Partial<DeploymentValues> {
  env?: Record<string, string>;
}

/** `define` of a test build: the deployment's build values with the options laid over them. */
function testBuildDefine(options: HarnessBuildOptions): Record<string, string> {
  const { env: extra, ...values } = options;
  return defineBuildEnv({ ...makeBuildEnv(values), ...extra });
}

/**
 * Builds a test-only page of web/e2e (its folder name, e.g. "harness" or "chat-rig") into a
 * temporary directory, with the deployment's build values unless the options give others.
 */
export async function buildTestPage(folder: string, options: HarnessBuildOptions = {}): Promise<BuiltHarness> {
  const dir = await mkdtemp(join(tmpdir(), `tavrin-${folder}-`));
  await build({
    configFile: false,
    logLevel: "error",
    root: fileURLToPath(new URL(`../${folder}`, import.meta.url)),
    plugins: [tailwindcss()],
    define: testBuildDefine(options),
    build: { outDir: dir, emptyOutDir: true, target: "es2022", minify: false },
  });
  return { dir, remove: () => rm(dir, { recursive: true, force: true }) };
}

/** The harness page (the platform layer on `window.platform`), built by `buildTestPage`. */
export function buildHarness(options: HarnessBuildOptions = {}): Promise<BuiltHarness> {
  return buildTestPage("harness", options);
}

export interface RunningHarness {
  harness: BuiltHarness;
  server: RunningServer;
  chromium: RunningBrowser;
  close(): Promise<void>;
}

/** A test build of the harness page served on loopback, with a Chromium for it. */
export async function startHarnessPage(options: HarnessBuildOptions = {}): Promise<RunningHarness> {
  const harness = await buildHarness(options);
  const server = await serveDirectory(harness.dir);
  const chromium = await launchChromium();
  return {
    harness,
    server,
    chromium,
    async close() {
      await chromium.close();
      await server.close();
      await harness.remove();
    },
  };
}
