import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// Deployment hosts come from the one file the native build reads as well, so the page and the
// program can never disagree about them.
const deploymentPath = fileURLToPath(new URL("../config/deployment.json", import.meta.url));
const deployment = JSON.parse(readFileSync(deploymentPath, "utf8")) as Record<string, unknown>;

function deploymentText(key: string): string {
  const value = deployment[key];
  return typeof value === "string" ? value.trim() : "";
}

// The tenants' feature defaults (feature id to flag) reach the page as JSON text.
function deploymentJson(key: string): string {
  const value = deployment[key];
  return value === undefined ? "" : JSON.stringify(value);
}

const tenantHost = deploymentText("tenantHost");
const isolatedComputerHost = deploymentText("isolatedComputerHost");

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

// Build values the page reads through import.meta.env; the names are what page code expects.
export const buildEnv: Record<string, string> = {
  ...tenantHostValues(tenantHost),
  VITE_ISOLATED_COMPUTER_HOST: isolatedComputerHost,
  VITE_PREVIEW_HOST: deploymentText("previewHost"),
  VITE_UPDATE_HOST: deploymentText("updateHost"),
  VITE_DISABLE_DEMO_SEED: "1",
  VITE_TENANT_FEATURE_DEFAULTS: deploymentJson("tenantFeatureDefaults"),
};

const define = Object.fromEntries(
  Object.entries(buildEnv).map(([name, value]) => [`import.meta.env.${name}`, JSON.stringify(value)]),
);

export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss()],
  define,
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
  build: { outDir: "dist", emptyOutDir: true, assetsDir: "assets", target: "es2022" },
});
