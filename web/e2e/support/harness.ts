import { build } from "vite";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { buildEnv } from "../../vite.config.ts";

export interface BuiltHarness {
  dir: string;
  remove(): Promise<void>;
}

/** Builds the test-only harness page (the platform layer on `window.platform`) into a temporary directory. */
export async function buildHarness(): Promise<BuiltHarness> {
  const dir = await mkdtemp(join(tmpdir(), "tavrin-harness-"));
  await build({
    configFile: false,
    logLevel: "error",
    root: fileURLToPath(new URL("../harness", import.meta.url)),
    define: Object.fromEntries(Object.entries(buildEnv).map(([k, v]) => [`import.meta.env.${k}`, JSON.stringify(v)])),
    build: { outDir: dir, emptyOutDir: true, target: "es2022", minify: false },
  });
  return { dir, remove: () => rm(dir, { recursive: true, force: true }) };
}
