// Test-only: the support tickets panel mounted as the settings view shows it, the screenshot
// compression, and a photo-like test image made on a canvas.
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { LazyTicketsPanel, compressScreenshot, type TicketsPanelProps } from "../../src/workspaces/tickets";

export function mountTicketsPanel(props: TicketsPanelProps): void {
  const host = document.createElement("div");
  document.body.append(host);
  createRoot(host).render(createElement(LazyTicketsPanel, props));
}

/**
 * A JPEG that compresses like a photo: soft colour fields, edges and fine grain. Made from a
 * seeded generator, so every run gets the same image.
 */
export async function photoLikeJpeg(width: number, height: number, quality = 0.9): Promise<Blob> {
  const canvas = new OffscreenCanvas(width, height);
  const ctx = canvas.getContext("2d")!;
  let seed = 7;
  const random = () => ((seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648) / 2_147_483_648);
  const sky = ctx.createLinearGradient(0, 0, width, height);
  sky.addColorStop(0, "#7aa6d8");
  sky.addColorStop(0.5, "#e8c79a");
  sky.addColorStop(1, "#3f5a2e");
  ctx.fillStyle = sky;
  ctx.fillRect(0, 0, width, height);
  for (let i = 0; i < 400; i += 1) {
    ctx.fillStyle = `hsla(${Math.floor(random() * 360)}, 45%, ${30 + Math.floor(random() * 40)}%, 0.35)`;
    ctx.beginPath();
    ctx.ellipse(random() * width, random() * height, 20 + random() * width * 0.1, 20 + random() * height * 0.1, random() * Math.PI, 0, 2 * Math.PI);
    ctx.fill();
  }
  const image = ctx.getImageData(0, 0, width, height);
  const px = image.data;
  for (let i = 0; i < px.length; i += 4) {
    const grain = (random() - 0.5) * 36;
    px[i] = px[i]! + grain;
    px[i + 1] = px[i + 1]! + grain;
    px[i + 2] = px[i + 2]! + grain;
  }
  ctx.putImageData(image, 0, 0);
  return canvas.convertToBlob({ type: "image/jpeg", quality });
}

/** The test image as base64, for handing to a file input from the test. */
export async function photoLikeJpegBase64(width: number, height: number, quality?: number): Promise<string> {
  const bytes = new Uint8Array(await (await photoLikeJpeg(width, height, quality)).arrayBuffer());
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

/** The size of the image in a data URL. */
export async function dataUrlImageSize(url: string): Promise<{ width: number; height: number }> {
  const bitmap = await createImageBitmap(await (await fetch(url)).blob());
  const size = { width: bitmap.width, height: bitmap.height };
  bitmap.close();
  return size;
}

/** One compression of the test image: how long it took, what it gave, and how many encodings it tried. */
export async function measureCompression(width: number, height: number) {
  const file = await photoLikeJpeg(width, height);
  const proto = OffscreenCanvas.prototype;
  const encode = proto.convertToBlob;
  let encodings = 0;
  proto.convertToBlob = function (this: OffscreenCanvas, options?: ImageEncodeOptions) {
    encodings += 1;
    return encode.call(this, options);
  };
  try {
    const started = performance.now();
    const url = await compressScreenshot(file);
    return { ms: performance.now() - started, encodings, inputBytes: file.size, length: url.length, type: url.slice(5, url.indexOf(";")) };
  } finally {
    proto.convertToBlob = encode;
  }
}
