// What an embed under a row may point at. A link embed goes through the same vetting as links in
// text; an image embed may load from the web, an inline raster image or a local object, never from
// a script-capable source (SVG documents, other schemes).
import { normalizeLinkUrl } from "../../workspaces/links";

const RASTER_DATA_URL = /^data:image\/(?:png|jpeg|jpg|gif|webp|avif|bmp)[;,]/i;

/** The source an image embed may show, or nothing. */
export function imageEmbedSource(src: unknown): string | undefined {
  const text = typeof src === "string" ? src.trim() : "";
  if (!text) return undefined;
  if (RASTER_DATA_URL.test(text)) return text;
  let parsed: URL;
  try {
    parsed = new URL(text);
  } catch {
    return undefined;
  }
  if (parsed.protocol === "blob:") return text;
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") return undefined;
  if (parsed.username || parsed.password) return undefined;
  return parsed.href;
}

/** The address a link embed opens, or nothing (the source is then shown as text). */
export const linkEmbedHref = (src: unknown): string | undefined => (typeof src === "string" ? normalizeLinkUrl(src) : undefined);
