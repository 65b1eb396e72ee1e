import { build } from "vite";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { defineBuildEnv, makeBuildEnv, type DeploymentValues } from "../../vite.config.ts";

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

/**
 * Builds the test-only harness page (the platform layer on `window.platform`) into a temporary
 * directory, with the deployment's build values unless the options give others.
 */
export async function buildHarness(options: HarnessBuildOptions = {}): Promise<BuiltHarness> {
  const dir = await mkdtemp(join(tmpdir(), "tavrin-harness-"));
  const { env: extra, ...values } = options;
  const env = { ...makeBuildEnv(values), ...extra };
  await build({
    configFile: false,
    logLevel: "error",
    root: fileURLToPath(new URL("../harness", import.meta.url)),
    define: defineBuildEnv(env),
    build: { outDir: dir, emptyOutDir: true, target: "es2022", minify: false },
  });
  return { dir, remove: () => rm(dir, { recursive: true, force: true }) };
}
