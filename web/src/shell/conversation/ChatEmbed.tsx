// What an agent attached under its message: an image (fetched with authorisation when it lives on
// the media server) or a link. Sources are vetted first: an image is drawn only from inline data or
// the community's own origins, an image elsewhere is offered as a link the member may open, and an
// image that cannot be shown says so.
import { memo, useMemo, useState } from "react";
import type { ChatEmbed as ChatEmbedRecord } from "../../chat/chatRows";
import { useAuthorizedMediaSource } from "../../chat/media";
import { communityImageOrigins } from "../../chat/media/communityImages";
import { resolveServiceConfig } from "../../platform/serviceConfig";
import { ChatLink } from "./ChatLink";
import { imageEmbedSource, linkEmbedHref } from "./embedSource";

export const EMBEDDED_IMAGE_ALT = "Embedded image";
export const IMAGE_UNAVAILABLE_TEXT = "Image unavailable";

/** An embed as a row may carry it: an image, or a link of another kind. */
export type EmbedInput = Omit<ChatEmbedRecord, "kind"> & { kind: string };

function Unavailable() {
  return (
    <div data-testid="chat-image-unavailable" className="rounded-md border border-dashed border-border px-3 py-2 text-xs text-muted-foreground">
      {IMAGE_UNAVAILABLE_TEXT}
    </div>
  );
}

function ImageEmbed({ src, title, tenantUrl }: { src: string; title: string; tenantUrl?: string | null }) {
  const source = useAuthorizedMediaSource({ url: src, type: "image/png", tenantUrl, allowBareRemote: true });
  const [broken, setBroken] = useState<string | undefined>(undefined);
  const failed = source.failed || (source.src !== undefined && broken === source.src);
  return (
    <figure data-testid="chat-embed" className="m-0 max-w-sm">
      {failed ? (
        <Unavailable />
      ) : source.src ? (
        <img src={source.src} alt={title} className="block max-h-80 max-w-full rounded-md object-contain" onError={() => setBroken(source.src)} />
      ) : (
        <div className="h-24 w-40 animate-pulse rounded-md bg-muted" aria-hidden="true" />
      )}
      {title && <figcaption className="mt-1 text-xs text-muted-foreground">{title}</figcaption>}
    </figure>
  );
}

/** The image origins of the community of `tenantUrl`; none without one. */
function useImageOrigins(tenantUrl: string | null | undefined): string[] {
  return useMemo(() => (tenantUrl ? communityImageOrigins(resolveServiceConfig(tenantUrl)) : []), [tenantUrl]);
}

export const ChatEmbed = memo(function ChatEmbed({ embed, tenantUrl }: { embed: EmbedInput; tenantUrl?: string | null }) {
  const title = embed.title?.trim() ?? "";
  const origins = useImageOrigins(tenantUrl);
  if (embed.kind === "image") {
    const src = imageEmbedSource(embed.src, origins);
    if (src) return <ImageEmbed src={src} title={title || EMBEDDED_IMAGE_ALT} tenantUrl={tenantUrl} />;
    // Not drawn by the page: offered as a link when it is a web address, else unavailable.
    if (!linkEmbedHref(embed.src)) {
      return (
        <figure data-testid="chat-embed" className="m-0">
          <Unavailable />
        </figure>
      );
    }
  }
  const shown = title || (typeof embed.src === "string" ? embed.src : "");
  const href = linkEmbedHref(embed.src);
  if (!href) {
    return (
      <div data-testid="chat-embed" className="break-all text-xs text-muted-foreground">
        {shown}
      </div>
    );
  }
  return (
    <ChatLink testId="chat-embed" href={href} className="block max-w-sm truncate rounded-md border border-border bg-card px-3 py-2 text-xs no-underline">
      {shown}
    </ChatLink>
  );
});
