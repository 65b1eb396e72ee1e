// Builds the test-only platform harness page (the platform layer on `window.platform`) for the
// desktop program's WebDriver check, with the same build values as the shipped page. Never part of
// the shipped page: the tests build it into their own output directory.
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import tailwindcss from "@tailwindcss/vite";
import { buildEnv, defineBuildEnv, nostrWasmModuleAlias } from "../../vite.config.ts";
import { pagePolicyPlugin } from "../../scripts/page-policy.mjs";

export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  base: "/",
  logLevel: "warn",
  plugins: [tailwindcss(), pagePolicyPlugin()],
  define: defineBuildEnv(buildEnv),
  resolve: { alias: [nostrWasmModuleAlias] },
  build: { emptyOutDir: true, target: "es2022", minify: false },
});
