import { build } from "vite";
import tailwindcss from "@tailwindcss/vite";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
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

/** Builds the page whose index.html is in `root` into a fresh temporary directory. */
async function buildPageAt(root: string, label: string, options: HarnessBuildOptions): Promise<BuiltHarness> {
  const dir = await mkdtemp(join(tmpdir(), `tavrin-${label}-`));
  const define = testBuildDefine(options);
  // Under the test runner NODE_ENV is "test", which gives React's development build.
  if (options.asShipped) define["process.env.NODE_ENV"] = JSON.stringify("production");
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
    build: { outDir: dir, emptyOutDir: true, target: "es2022", minify: options.asShipped === true },
  });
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
