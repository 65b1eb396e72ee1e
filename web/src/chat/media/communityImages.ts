// Which images that a service or a peer names the page draws by itself: inline raster data, or a
// file on one of the community's own origins (its media server, and its configured harness,
// presenter and brain). Any other address is never fetched while drawing: a transcript or a board
// record can name any URL (a port on this computer, an address on the member's network, a
// tracker), and drawing it would make every reader's window ask for it.
import { httpUrlOrigin, type ServiceConfig } from "../../platform/serviceConfig";
import { relayHttpOrigin } from "../relayUrls";

const RASTER_DATA_URL = /^data:image\/(?:png|jpeg|jpg|gif|webp|avif|bmp)[;,]/i;

export type ImageOriginSource = Pick<ServiceConfig, "tenantUrl" | "harnessHttpUrl" | "presenterHttpUrl" | "brainHttpUrl">;

/** The community's image origins: the media server's first, then the harness, presenter and brain ones. */
export function communityImageOrigins(config: ImageOriginSource | null | undefined): string[] {
  if (!config) return [];
  const services = [config.harnessHttpUrl, config.presenterHttpUrl, config.brainHttpUrl].map(httpUrlOrigin);
  return [...new Set([relayHttpOrigin(config.tenantUrl), ...services].filter((origin): origin is string => origin !== null))];
}

/**
 * The address to draw an image from: a raster `data:` image as it is, or an http(s) URL on one of
 * `origins` in its parsed form; undefined for anything else (another origin, credentials in the
 * URL, another scheme, SVG data, no text).
 */
export function communityImageSource(src: unknown, origins: readonly string[]): string | undefined {
  const text = typeof src === "string" ? src.trim() : "";
  if (!text) return undefined;
  if (RASTER_DATA_URL.test(text)) return text;
  let parsed: URL;
  try {
    parsed = new URL(text);
  } catch {
    return undefined;
  }
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") return undefined;
  if (parsed.username || parsed.password) return undefined;
  return origins.includes(parsed.origin) ? parsed.href : undefined;
}
