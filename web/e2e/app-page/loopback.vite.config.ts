// The application page as `npm run build` makes it, pointed at a test tenant on this computer
// ("node test/tenant/main.mjs --port 3000", ws://127.0.0.1:3000) with the fixtures' keys as the
// built-in agent's: the page of the start-up benchmark (bench/startup.py), embedded by build-bench
// (make bench) into both programs it compares. Never shipped.
import { defineConfig, mergeConfig } from "vite";
import shipped, { defineBuildEnv, makeBuildEnv } from "../../vite.config.ts";
import { tenantBuildValues } from "../support/community.ts";

export default mergeConfig(
  shipped,
  defineConfig({
    logLevel: "warn",
    define: defineBuildEnv({ ...makeBuildEnv(tenantBuildValues()), VITE_TENANT_URL: "ws://127.0.0.1:3000" }),
  }),
);
