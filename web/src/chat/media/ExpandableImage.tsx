import { useCallback, useState } from "react";
import { cn } from "../../platform/ui/cn";
import { ImageLightbox } from "./ImageLightbox";

export interface ExpandableImageProps {
  src: string;
  alt: string;
  className?: string;
  buttonTestId?: string;
}

/** An image that opens in the lightbox when clicked. */
export function ExpandableImage({ src, alt, className, buttonTestId }: ExpandableImageProps) {
  const [open, setOpen] = useState(false);
  const close = useCallback(() => setOpen(false), []);
  return (
    <>
      <button
        type="button"
        aria-label={`Expand ${alt}`}
        data-testid={buttonTestId || "chat-image-expand"}
        className="block cursor-zoom-in overflow-hidden rounded-md focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring"
        onClick={() => setOpen(true)}
      >
        <img src={src} alt={alt} className={cn("block max-h-80 max-w-full object-contain", className)} />
      </button>
      {open ? <ImageLightbox src={src} alt={alt} close={close} /> : null}
    </>
  );
}
