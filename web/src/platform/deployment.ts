// Deployment hosts fixed when the page is built (from config/deployment.json, see vite.config.ts).

function host(value: string | undefined): string {
  return (value ?? "").trim().toLowerCase();
}

/** Host name of the isolated-computer pool; empty when the build has none. */
export const ISOLATED_COMPUTER_HOST = host(import.meta.env.VITE_ISOLATED_COMPUTER_HOST);

/** Host name of the hosted preview; empty when the build has none. */
export const PREVIEW_HOST = host(import.meta.env.VITE_PREVIEW_HOST);

/** Port of the development server; the dev-only rewrites apply only there. */
export const DEV_SERVER_PORT = "1420";
