import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { KIT_CHUNK_NAME, kitModuleTestFor } from "./scripts/kit-chunk.mjs";
import { bootChatSocketPlugin, bootEventChecksPlugin } from "./scripts/boot-chat-socket.mjs";
import { pagePolicyPlugin } from "./scripts/page-policy.mjs";

/** The repository's top folder. */
export const repositoryRoot = join(dirname(fileURLToPath(import.meta.url)), "..");

// Deployment values come from the one file the native build reads as well, so the page and the
// program can never disagree about them.
const deploymentPath = join(repositoryRoot, "config/deployment.json");
const deployment = JSON.parse(readFileSync(deploymentPath, "utf8")) as Record<string, unknown>;

// The program's version, from the project line the native build takes it from as well: the page
// outside the desktop program reports it as its own.
const projectListsPath = join(repositoryRoot, "CMakeLists.txt");
export const programVersion =
  /^project\(\s*tavrin\s+VERSION\s+(\d+\.\d+\.\d+)/m.exec(readFileSync(projectListsPath, "utf8"))?.[1] ?? "";

/** The deployment values the page is built with; test builds may replace some of them. */
export interface DeploymentValues {
  tenantHost: string;
  isolatedComputerHost: string;
  previewHost: string;
  updateHost: string;
  /** Public key of the community's built-in agent on a remote tenant (64 lower-case hex digits). */
  tenantAgentPubkey: string;
  /** Public key the built-in agent signs with on a loopback relay (64 lower-case hex digits). */
  localAgentPubkey: string;
  /** The tenants' feature defaults (feature id to flag); undefined when the deployment names none. */
  tenantFeatureDefaults: unknown;
}

function deploymentText(key: string): string {
  const value = deployment[key];
  return typeof value === "string" ? value.trim() : "";
}

export const deploymentValues: Readonly<DeploymentValues> = Object.freeze({
  tenantHost: deploymentText("tenantHost"),
  isolatedComputerHost: deploymentText("isolatedComputerHost"),
  previewHost: deploymentText("previewHost"),
  updateHost: deploymentText("updateHost"),
  tenantAgentPubkey: deploymentText("tenantAgentPubkey"),
  localAgentPubkey: deploymentText("localAgentPubkey"),
  tenantFeatureDefaults: deployment.tenantFeatureDefaults,
});

const PUBKEY = /^[0-9a-f]{64}$/;

/** The build values that follow from the tenant host (test builds give another host). */
export function tenantHostValues(host: string): Record<string, string> {
  return {
    VITE_TENANT_HOST: host,
    VITE_TENANT_URL: host ? `wss://${host}` : "",
    VITE_DIRECTORY_HTTP_URL: host ? `https://${host}/directory` : "",
    VITE_BRAIN_HTTP_URL: host ? `https://${host}/brain` : "",
    VITE_HARNESS_HTTP_URL: host ? `https://${host}/computer` : "",
    VITE_COMPUTER_DESKTOP_URL: host ? `https://${host}/computer-desktop/vnc.html` : "",
  };
}

/**
 * Build values the page reads through import.meta.env (the names are what page code expects),
 * from the deployment values with `overrides` laid over them. A public key that is not 64
 * lower-case hex digits stops the build.
 */
export function makeBuildEnv(overrides: Partial<DeploymentValues> = {}): Record<string, string> {
  const values = { ...deploymentValues, ...overrides };
  for (const key of ["tenantAgentPubkey", "localAgentPubkey"] as const) {
    if (!PUBKEY.test(values[key])) {
      throw new Error(`build value ${key} must be 64 lower-case hex digits, not "${values[key]}"`);
    }
  }
  return {
    ...tenantHostValues(values.tenantHost),
    VITE_ISOLATED_COMPUTER_HOST: values.isolatedComputerHost,
    VITE_PREVIEW_HOST: values.previewHost,
    VITE_UPDATE_HOST: values.updateHost,
    VITE_PAGE_VERSION: programVersion,
    VITE_DISABLE_DEMO_SEED: "1",
    // The tenants' feature defaults reach the page as JSON text.
    VITE_TENANT_FEATURE_DEFAULTS:
      values.tenantFeatureDefaults === undefined ? "" : JSON.stringify(values.tenantFeatureDefaults),
    // Relay URLs for loopback and internal relay hosts: not set in this build. Written as empty
    // texts so that a variable of the same name in the build's environment cannot set them.
    VITE_KAVEL_AUTH_RELAY_URL: "",
    VITE_PUBLIC_TENANT_URL: "",
    VITE_TENANT_AGENT_PUBKEY: values.tenantAgentPubkey,
    VITE_LOCAL_AGENT_PUBKEY: values.localAgentPubkey,
    // The whiteboard kit's licence key is the build machine's, never the repository's.
    VITE_TLDRAW_LICENSE_KEY: (process.env.VITE_TLDRAW_LICENSE_KEY ?? "").trim(),
  };
}

/** The shipped page's build values. */
export const buildEnv: Record<string, string> = makeBuildEnv();

/** `define` entries that put build values on import.meta.env. */
export function defineBuildEnv(env: Record<string, string>): Record<string, string> {
  return Object.fromEntries(Object.entries(env).map(([name, value]) => [`import.meta.env.${name}`, JSON.stringify(value)]));
}

const define = defineBuildEnv(buildEnv);

/**
 * The event checks' WebAssembly module as a file of its own (src/platform/nostrWasm.ts): the
 * package's exports name only its copy inlined as base64. Every page build resolves it so.
 */
export const nostrWasmModuleAlias = {
  find: /^nostr-wasm\/secp256k1\.wasm/,
  replacement: join(repositoryRoot, "web/node_modules/nostr-wasm/public/out/secp256k1.wasm"),
};
const isolatedComputerHost = deploymentValues.isolatedComputerHost;

export default defineConfig({
  base: "/",
  // The boot script gets the build's chat socket address and the event checks' module's address
  // (scripts/boot-chat-socket.mjs); the page's content-security policy is written beside it
  // (scripts/page-policy.mjs).
  plugins: [react(), tailwindcss(), bootChatSocketPlugin(), bootEventChecksPlugin(), pagePolicyPlugin()],
  define,
  resolve: { alias: [nostrWasmModuleAlias] },
  server: {
    port: 1420,
    strictPort: true,
    host: "127.0.0.1",
    // The page sends isolated-computer requests here while it runs on the development server
    // (see rewriteDevComputerUrl); the browser could not reach that host across origins.
    proxy: isolatedComputerHost
      ? {
          "/__computer": {
            target: `https://${isolatedComputerHost}`,
            changeOrigin: true,
            rewrite: (path: string) => path.replace(/^\/__computer/, "") || "/",
          },
        }
      : undefined,
  },
  preview: { port: 1420, strictPort: true, host: "127.0.0.1" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    target: "es2022",
    rolldownOptions: {
      // The whiteboard kit in a chunk of its own, loaded with the first canvas; the build's
      // manifest then shows whether anything the page loads at start pulls it in.
      // Only the kit's own modules: what it shares with the page (React) stays with the page.
      output: {
        codeSplitting: {
          groups: [{ name: KIT_CHUNK_NAME, test: kitModuleTestFor(join(repositoryRoot, "web/package-lock.json")), includeDependenciesRecursively: false }],
        },
      },
    },
  },
});
