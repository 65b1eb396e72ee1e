// What an embed under a row may point at. A link embed goes through the same vetting as links in
// text; an image embed is drawn from an inline raster image, a local object, or a file on one of
// the community's own origins, never from a script-capable source (SVG documents, other schemes)
// and never from anywhere else (such an image is offered as a link instead).
import { communityImageSource } from "../../chat/media/communityImages";
import { normalizeLinkUrl } from "../../chat/links";

/** The source an image embed may be drawn from, given the community's image origins, or nothing. */
export function imageEmbedSource(src: unknown, origins: readonly string[]): string | undefined {
  const text = typeof src === "string" ? src.trim() : "";
  if (text.toLowerCase().startsWith("blob:")) return text;
  return communityImageSource(text, origins);
}

/** The address a link embed opens, or nothing (the source is then shown as text). */
export const linkEmbedHref = (src: unknown): string | undefined => (typeof src === "string" ? normalizeLinkUrl(src) : undefined);
