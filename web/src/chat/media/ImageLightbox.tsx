import { useEffect, useRef } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import { useBackdropDismiss } from "../../platform/ui/backdropDismiss";

export interface ImageLightboxProps {
  src: string;
  alt?: string;
  close: () => void;
}

/** The image over the whole window; Escape, the backdrop and the close button close it, the image does not. */
export function ImageLightbox({ src, alt, close }: ImageLightboxProps) {
  const closeButton = useRef<HTMLButtonElement>(null);
  const backdrop = useBackdropDismiss(close);
  useEffect(() => {
    closeButton.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.stopPropagation();
        close();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [close]);

  return createPortal(
    <div
      role="dialog"
      aria-modal="true"
      aria-label={alt || "Expanded image"}
      data-testid="chat-image-lightbox"
      className="fixed inset-0 z-[2147483000] flex items-center justify-center bg-black/80 p-6"
      {...backdrop}
    >
      <button
        ref={closeButton}
        type="button"
        aria-label="Close image"
        data-testid="chat-image-lightbox-close"
        className="absolute right-4 top-4 rounded-full bg-black/60 p-2 text-white hover:bg-black/80 focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-white"
        onClick={close}
      >
        <X className="h-5 w-5" aria-hidden="true" />
      </button>
      <img
        src={src}
        alt={alt ?? ""}
        data-testid="chat-image-lightbox-img"
        className="max-h-full max-w-full rounded-md object-contain shadow-2xl"
      />
    </div>,
    document.body,
  );
}
