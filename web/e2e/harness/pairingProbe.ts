// A test-only mount of the phone pairing panel, over the page's real pairing operations (the native
// commands in the desktop program, the in-page client in a plain browser).
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { MobilePairingPanel } from "../../src/pairing/MobilePairingPanel";

/** Shows the panel; the returned function takes it away again (leaving the settings page). */
export function mountPairingPanel(): () => void {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  root.render(createElement(MobilePairingPanel));
  return () => {
    root.unmount();
    host.remove();
  };
}

/** The pixels of the panel's QR image as RGBA bytes in base64, for decoding outside the page. */
export async function pairingQrPixels(): Promise<{ width: number; height: number; rgba: string }> {
  const img = document.querySelector<HTMLImageElement>('[data-testid="settings-pairing-qr"]');
  if (!img) throw new Error("no QR image");
  await img.decode();
  const canvas = document.createElement("canvas");
  canvas.width = img.naturalWidth;
  canvas.height = img.naturalHeight;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("no 2d canvas");
  context.drawImage(img, 0, 0);
  const { data, width, height } = context.getImageData(0, 0, canvas.width, canvas.height);
  let binary = "";
  for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
  return { width, height, rgba: btoa(binary) };
}
