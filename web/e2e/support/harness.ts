import { build } from "vite";
import tailwindcss from "@tailwindcss/vite";
import { createHash } from "node:crypto";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, rename, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { inject } from "vitest";
import { defineBuildEnv, makeBuildEnv, nostrWasmModuleAlias, type DeploymentValues } from "../../vite.config.ts";
import { pagePolicyPlugin } from "../../scripts/page-policy.mjs";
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
  /**
   * Built as the shipped page is (React's production build, minified) rather than as a test build
   * (React's development build, unminified): for benchmarks, which measure what users get.
   */
  asShipped?: boolean;
}

/** `define` of a test build: the deployment's build values with the options laid over them. */
function testBuildDefine(options: HarnessBuildOptions): Record<string, string> {
  const { env: extra, asShipped: _asShipped, ...values } = options;
  return defineBuildEnv({ ...makeBuildEnv(values), ...extra });
}

/** Runs vite for the page whose index.html is in `root`, into `outDir`. */
async function runBuild(root: string, outDir: string, options: HarnessBuildOptions, define: Record<string, string>): Promise<void> {
  await build({
    configFile: false,
    logLevel: "error",
    mode: options.asShipped ? "production" : undefined,
    ...(options.asShipped ? { oxc: { jsx: { development: false } } } : {}),
    root,
    // With the page's content-security policy beside it, which the test server sends as the program does.
    plugins: [tailwindcss(), pagePolicyPlugin()],
    define,
    resolve: { alias: [nostrWasmModuleAlias] },
    build: { outDir, emptyOutDir: true, target: "es2022", minify: options.asShipped === true },
  });
}

/** The run's folder of shared page builds (e2e/support/page-build-cache.ts), when the run has one. */
function sharedBuildFolder(): string | undefined {
  try {
    return inject("pageBuildCache");
  } catch {
    return undefined;
  }
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * The build of `root` with these values, shared by every test file of the run that asks for the
 * same one: the first to ask builds it (holding `<dir>.lock` meanwhile), the others wait for its
 * index.html. The run's teardown removes the folder, so `remove` leaves it.
 */
async function sharedBuild(folder: string, root: string, label: string, options: HarnessBuildOptions, define: Record<string, string>): Promise<BuiltHarness> {
  const key = createHash("sha256").update(JSON.stringify({ root, define, asShipped: options.asShipped === true })).digest("hex").slice(0, 16);
  const dir = join(folder, `${label}-${key}`);
  const lock = `${dir}.lock`;
  const shared = { dir, remove: async () => {} };
  // Another file's build of it may take as long as a build here; then it counts as lost.
  const deadline = Date.now() + 600_000;
  while (!existsSync(join(dir, "index.html"))) {
    if (Date.now() > deadline) throw new Error(`the shared page build ${dir} did not finish (${lock} still held)`);
    try {
      await mkdir(lock);
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== "EEXIST") throw error;
      await sleep(200);
      continue;
    }
    try {
      if (!existsSync(join(dir, "index.html"))) {
        const partial = `${dir}.partial`;
        await runBuild(root, partial, options, define);
        await rename(partial, dir);
      }
    } finally {
      await rm(lock, { recursive: true, force: true });
    }
  }
  return shared;
}

/**
 * Builds the page whose index.html is in `root`: into the run's shared builds when there are
 * (the same page with the same values is built once per run), otherwise into a fresh temporary
 * directory.
 */
async function buildPageAt(root: string, label: string, options: HarnessBuildOptions): Promise<BuiltHarness> {
  const define = testBuildDefine(options);
  // Under the test runner NODE_ENV is "test", which gives React's development build.
  if (options.asShipped) define["process.env.NODE_ENV"] = JSON.stringify("production");
  const folder = sharedBuildFolder();
  if (folder) return sharedBuild(folder, root, label, options, define);
  const dir = await mkdtemp(join(tmpdir(), `tavrin-${label}-`));
  await runBuild(root, dir, options, define);
  return { dir, remove: () => rm(dir, { recursive: true, force: true }) };
}

/**
 * Builds a test-only page of web/e2e (its folder name, e.g. "harness" or "chat-rig") into a
 * temporary directory, with the deployment's build values unless the options give others.
 */
export function buildTestPage(folder: string, options: HarnessBuildOptions = {}): Promise<BuiltHarness> {
  return buildPageAt(fileURLToPath(new URL(`../${folder}`, import.meta.url)), folder, options);
}

/**
 * The application page itself (web/index.html, as `npm run build` builds it) with test build
 * values, built as shipped unless `asShipped` is false: what the desktop program would embed if it
 * were built for the test tenants.
 */
export function buildAppPage(options: HarnessBuildOptions = {}): Promise<BuiltHarness> {
  return buildPageAt(fileURLToPath(new URL("../..", import.meta.url)), "app", { asShipped: true, ...options });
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
