import { build } from "vite";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { buildEnv, tenantHostValues } from "../../vite.config.ts";

export interface BuiltHarness {
  dir: string;
  remove(): Promise<void>;
}

export interface HarnessBuildOptions {
  /** Another tenant host for the build (a test tenant domain host for remote mode). */
  tenantHost?: string;
  /** Further build values over the deployment's. */
  env?: Record<string, string>;
}

/**
 * Builds the test-only harness page (the platform layer on `window.platform`) into a temporary
 * directory, with the deployment's build values unless the options give others.
 */
export async function buildHarness(options: HarnessBuildOptions = {}): Promise<BuiltHarness> {
  const dir = await mkdtemp(join(tmpdir(), "tavrin-harness-"));
  const env = {
    ...buildEnv,
    ...(options.tenantHost === undefined ? {} : tenantHostValues(options.tenantHost)),
    ...options.env,
  };
  await build({
    configFile: false,
    logLevel: "error",
    root: fileURLToPath(new URL("../harness", import.meta.url)),
    define: Object.fromEntries(Object.entries(env).map(([k, v]) => [`import.meta.env.${k}`, JSON.stringify(v)])),
    build: { outDir: dir, emptyOutDir: true, target: "es2022", minify: false },
  });
  return { dir, remove: () => rm(dir, { recursive: true, force: true }) };
}
