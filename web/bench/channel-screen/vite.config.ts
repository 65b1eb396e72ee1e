// The channel screen benchmark's page (bench/channel-screen.perf.ts in Chromium,
// ../../../bench/channel_window.mjs in the desktop program's window): the deployment's build
// values, and React's profiling build so the page can time its commits. React's production build
// even under the test runner (whose NODE_ENV, "test", would give its development build): what
// users wait for.
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import tailwindcss from "@tailwindcss/vite";
import { defineBuildEnv, makeBuildEnv, nostrWasmModuleAlias } from "../../vite.config.ts";

export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  base: "/",
  logLevel: "error",
  plugins: [tailwindcss()],
  mode: "production",
  oxc: { jsx: { development: false } },
  define: { ...defineBuildEnv(makeBuildEnv({})), "process.env.NODE_ENV": JSON.stringify("production") },
  resolve: { alias: [{ find: /^react-dom\/client$/, replacement: "react-dom/profiling" }, nostrWasmModuleAlias] },
  build: { emptyOutDir: true, target: "es2022" },
});
