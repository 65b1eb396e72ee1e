import { useEffect, useState } from "react";
import QRCode from "qrcode";
import { Loader2 } from "lucide-react";

export const QR_OPTIONS = { margin: 1, width: 220, color: { dark: "#1a1b26", light: "#ffffff" } } as const;

/** The pairing link as a QR image; a spinner box stands in while it is drawn. */
export function PairingQrCode({ uri }: { uri: string }) {
  const [drawn, setDrawn] = useState<{ uri: string; image: string } | null>(null);

  useEffect(() => {
    let current = true;
    QRCode.toDataURL(uri, QR_OPTIONS).then(
      (image) => {
        // A drawing for a link that has since changed is dropped.
        if (current) setDrawn({ uri, image });
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [uri]);

  if (!drawn || drawn.uri !== uri) {
    return (
      <div
        data-testid="settings-pairing-qr-loading"
        className="flex h-[220px] w-[220px] items-center justify-center rounded-md border border-border bg-muted"
      >
        <Loader2 aria-hidden="true" className="h-6 w-6 animate-spin text-muted-foreground" />
      </div>
    );
  }
  return (
    <img
      data-testid="settings-pairing-qr"
      src={drawn.image}
      alt="Pairing QR code"
      width={220}
      height={220}
      className="h-[220px] w-[220px] rounded-md"
    />
  );
}
