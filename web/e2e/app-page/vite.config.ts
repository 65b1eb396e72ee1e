// The application page as `npm run build` makes it (same plugins, production React, minified),
// with the build values of the remote-mode test tenants instead of the deployment's: the test
// tenant domain as tenant host and the fixtures' keys as the built-in agent's. For the desktop
// suite (test/desktop/app), which serves it from a test build of the program; never shipped.
import { defineConfig, mergeConfig } from "vite";
import shipped, { defineBuildEnv, makeBuildEnv } from "../../vite.config.ts";
import { tenantBuildValues } from "../support/community.ts";

export default mergeConfig(
  shipped,
  defineConfig({
    logLevel: "warn",
    define: defineBuildEnv(makeBuildEnv(tenantBuildValues({ remote: true }))),
  }),
);
