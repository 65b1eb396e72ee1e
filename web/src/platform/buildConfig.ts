// Values fixed when the page is built. They come from config/deployment.json through
// vite.config.ts, the file the native build reads as well; page code reads them here and nowhere
// else.

/** The build-time configuration, by variable name. */
export interface BuildConfig {
  BASE_URL: string;
  MODE: string;
  DEV: boolean;
  PROD: boolean;
  SSR: boolean;
  /** Relay URL of the default community: "wss://" + the tenant host. */
  VITE_TENANT_URL: string;
  VITE_DIRECTORY_HTTP_URL: string;
  VITE_BRAIN_HTTP_URL: string;
  VITE_HARNESS_HTTP_URL: string;
  VITE_COMPUTER_DESKTOP_URL: string;
  /** Host name of the isolated-computer pool. */
  VITE_ISOLATED_COMPUTER_HOST: string;
  /** "1": the demo seed is off. */
  VITE_DISABLE_DEMO_SEED: string;
  /** The tenants' feature defaults, a JSON object. */
  VITE_TENANT_FEATURE_DEFAULTS: string;
  /** Relay URL for internal relay hosts; not set in this build. */
  VITE_KAVEL_AUTH_RELAY_URL: string;
  /** Relay URL for loopback relay hosts; not set in this build. */
  VITE_PUBLIC_TENANT_URL: string;
  /** The whiteboard kit's licence key, from the build's environment; empty when it gives none. */
  VITE_TLDRAW_LICENSE_KEY: string;
}

export const BUILD_CONFIG: Readonly<BuildConfig> = Object.freeze({
  BASE_URL: import.meta.env.BASE_URL,
  MODE: import.meta.env.MODE,
  DEV: import.meta.env.DEV,
  PROD: import.meta.env.PROD,
  SSR: import.meta.env.SSR,
  VITE_TENANT_URL: import.meta.env.VITE_TENANT_URL ?? "",
  VITE_DIRECTORY_HTTP_URL: import.meta.env.VITE_DIRECTORY_HTTP_URL ?? "",
  VITE_BRAIN_HTTP_URL: import.meta.env.VITE_BRAIN_HTTP_URL ?? "",
  VITE_HARNESS_HTTP_URL: import.meta.env.VITE_HARNESS_HTTP_URL ?? "",
  VITE_COMPUTER_DESKTOP_URL: import.meta.env.VITE_COMPUTER_DESKTOP_URL ?? "",
  VITE_ISOLATED_COMPUTER_HOST: import.meta.env.VITE_ISOLATED_COMPUTER_HOST ?? "",
  VITE_DISABLE_DEMO_SEED: import.meta.env.VITE_DISABLE_DEMO_SEED ?? "",
  VITE_TENANT_FEATURE_DEFAULTS: import.meta.env.VITE_TENANT_FEATURE_DEFAULTS ?? "",
  VITE_KAVEL_AUTH_RELAY_URL: import.meta.env.VITE_KAVEL_AUTH_RELAY_URL ?? "",
  VITE_PUBLIC_TENANT_URL: import.meta.env.VITE_PUBLIC_TENANT_URL ?? "",
  VITE_TLDRAW_LICENSE_KEY: import.meta.env.VITE_TLDRAW_LICENSE_KEY ?? "",
});

/** A build variable's value with blanks trimmed; undefined when it is empty, unset or not a text. */
export function buildVariable(name: keyof BuildConfig): string | undefined {
  const value: unknown = BUILD_CONFIG[name];
  if (typeof value !== "string") return undefined;
  const trimmed = value.trim();
  return trimmed === "" ? undefined : trimmed;
}

function host(value: string | undefined): string {
  return (value ?? "").trim().toLowerCase();
}

/** Host of the platform's main tenant: the default community lives there. */
export const DEFAULT_TENANT_HOST = host(import.meta.env.VITE_TENANT_HOST);

/** Relay URL used when a tenant URL is empty. */
export const DEFAULT_LOCAL_RELAY_URL = "ws://127.0.0.1:3000";

/** Host name of the isolated-computer pool; empty when the build has none. */
export const ISOLATED_COMPUTER_HOST = host(import.meta.env.VITE_ISOLATED_COMPUTER_HOST);

/** Host name of the hosted preview; empty when the build has none. */
export const PREVIEW_HOST = host(import.meta.env.VITE_PREVIEW_HOST);

/** Host that serves the update feed. */
export const UPDATE_HOST = host(import.meta.env.VITE_UPDATE_HOST);

/** The page's own version: the program's version it was built with. */
export const pageBuildVersion = (import.meta.env.VITE_PAGE_VERSION ?? "").trim();

// The built-in agent's public keys (64 lower-case hex digits; the build refuses anything else).
// The agent vocabulary of the conversation model (chat/agentIdentity.ts) hands them on.

/** Public key of the community's built-in agent on a remote tenant. */
export const TENANT_AGENT_PUBKEY = host(import.meta.env.VITE_TENANT_AGENT_PUBKEY);

/** Public key the built-in agent signs with when the community runs on a loopback relay. */
export const LOCAL_AGENT_PUBKEY = host(import.meta.env.VITE_LOCAL_AGENT_PUBKEY);

/** Port of the development server; the dev-only rewrites apply only there. */
export const DEV_SERVER_PORT = "1420";
