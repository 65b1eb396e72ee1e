import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { launchChromium, type RunningBrowser } from "./browser";
import { serveDirectory, type RunningServer } from "./static-server";

/** The page as `npm run build` left it. */
export const dist = fileURLToPath(new URL("../../dist", import.meta.url));

export interface BuiltPage {
  server: RunningServer;
  chromium: RunningBrowser;
  close(): Promise<void>;
}

/** Serves the built page over local HTTP and starts Debian's chromium for it. */
export async function startBuiltPage(): Promise<BuiltPage> {
  if (!existsSync(`${dist}/index.html`)) throw new Error("web/dist is missing: run npm run build first");
  const server = await serveDirectory(dist);
  const chromium = await launchChromium();
  return {
    server,
    chromium,
    async close() {
      await chromium.close();
      await server.close();
    },
  };
}
