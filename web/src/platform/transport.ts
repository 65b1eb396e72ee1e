import { isNativeShell } from "./bridge";
import { DEV_SERVER_PORT, ISOLATED_COMPUTER_HOST } from "./buildConfig";

/** True when a request to `url` goes through the desktop program rather than the browser. */
export function usesNativeTransport(url: string): boolean {
  if (!isNativeShell()) return false;
  if (url.startsWith("/")) return false;
  return /^https?:\/\//i.test(url);
}

/**
 * On the development server, requests to the isolated-computer host go to the server's own
 * "/__computer" proxy (the browser could not reach the host across origins). Elsewhere, and for
 * every other URL, the URL is returned unchanged.
 */
export function rewriteDevComputerUrl(url: string): string {
  if (typeof window === "undefined" || window.location.port !== DEV_SERVER_PORT) return url;
  if (!ISOLATED_COMPUTER_HOST) return url;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return url;
  }
  if (parsed.hostname !== ISOLATED_COMPUTER_HOST) return url;
  return `${window.location.origin}/__computer${parsed.pathname}${parsed.search}${parsed.hash}`;
}
