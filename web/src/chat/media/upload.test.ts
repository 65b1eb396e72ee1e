import { createHash } from "node:crypto";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../../test/fake-bridge";
import { ascii, concat, exifOrientation, ftyp, jfif, jpeg, JPEG_DQT, JPEG_EOI, JPEG_SCAN, JPEG_SOF, png, PNG_IDAT, PNG_IEND, PNG_IHDR, pngText } from "../../../test/image-bytes";
import type { HostHttpRequest, HostHttpResponse } from "../../platform/hostFetch";
import type { SignedEvent } from "../../platform/identity";
import { checkUploadSize, contentDisposition, prepareUpload, uploadMedia } from "./upload";
import { MAX_UPLOAD_BYTES, UPLOAD_ERRORS } from "./constants";
import type { ImageCodec } from "./webview";

const TENANT = "wss://acme.tavrin.test";
const ORIGIN = "https://acme.tavrin.test";
const ME = "a".repeat(64);
const sha = (bytes: Uint8Array) => createHash("sha256").update(bytes).digest("hex");

let bridge: FakeBridge;
let requests: HostHttpRequest[];
let answer: (request: HostHttpRequest) => HostHttpResponse | Promise<HostHttpResponse>;

beforeEach(() => {
  bridge = installFakeBridge();
  requests = [];
  bridge.handle("identity_sign_event", (args) => {
    const request = args.request as { kind: number; content: string; tags: string[][]; created_at?: number };
    return { id: "e".repeat(64), pubkey: ME, sig: "f".repeat(128), ...request } satisfies Partial<SignedEvent>;
  });
  answer = (request) => {
    const bytes = Buffer.from(request.bodyBase64 ?? "", "base64");
    return { status: 200, body: JSON.stringify({ url: `${ORIGIN}/media/${sha(bytes)}.bin`, sha256: sha(bytes), size: bytes.length, type: request.headers["Content-Type"] }) };
  };
  bridge.handle("host_http_request", (args) => {
    const request = args.request as HostHttpRequest;
    requests.push(request);
    return answer(request);
  });
});

afterEach(() => {
  vi.useRealTimers();
});

function decodeAuthorization(header: string | undefined): SignedEvent {
  expect(header).toMatch(/^Nostr [A-Za-z0-9+/]+=*$/);
  return JSON.parse(Buffer.from((header as string).slice(6), "base64").toString("utf8")) as SignedEvent;
}

const bodyOf = (request: HostHttpRequest) => new Uint8Array(Buffer.from(request.bodyBase64 ?? "", "base64"));

/** A codec that makes a JPEG and records what it was asked. */
function fakeCodec(result: () => Uint8Array = () => jpeg(jfif(), exifOrientation(1), JPEG_DQT, JPEG_SOF, JPEG_SCAN, JPEG_EOI)) {
  const calls: Array<{ type: string; orientation?: number; quality?: number }> = [];
  const codec: ImageCodec = {
    async toJpeg(_bytes, type, options = {}) {
      calls.push({ type, ...options });
      return result();
    },
  };
  return { codec, calls };
}

describe("uploadMedia", () => {
  test("one signed PUT to the media origin: headers, hash, stripped bytes, and the descriptor", async () => {
    const before = Math.floor(Date.now() / 1000);
    const image = png(PNG_IHDR, pngText("Comment", "secret place"), PNG_IDAT, PNG_IEND);
    const descriptor = await uploadMedia({ bytes: image, type: "image/png", name: "photo.png" }, TENANT);

    expect(requests).toHaveLength(1);
    const [request] = requests as [HostHttpRequest];
    const body = bodyOf(request);
    expect(Buffer.from(body).toString("hex")).toBe(Buffer.from(png(PNG_IHDR, PNG_IDAT, PNG_IEND)).toString("hex"));
    expect(request).toMatchObject({ method: "PUT", url: `${ORIGIN}/upload`, binaryResponse: false });
    expect(request.headers).toMatchObject({
      "X-SHA-256": sha(body),
      "Content-Type": "image/png",
      "Content-Disposition": 'attachment; filename="photo.png"',
    });
    const event = decodeAuthorization(request.headers.Authorization);
    expect(event.kind).toBe(24242);
    expect(event.content).toBe("Upload file");
    expect(event.created_at).toBeGreaterThanOrEqual(before);
    expect(event.tags).toEqual([["t", "upload"], ["x", sha(body)], ["expiration", String(event.created_at + 600)], ["server", "acme.tavrin.test"]]);
    expect(descriptor).toEqual({ url: `${ORIGIN}/media/${sha(body)}.bin`, sha256: sha(body), size: body.length, type: "image/png", filename: "photo.png" });
  });

  test("a File is read whole; a file without declared type goes as application/octet-stream", async () => {
    await uploadMedia(new File([ascii("plain bytes")], "notes"), TENANT);
    expect(requests[0]?.headers["Content-Type"]).toBe("application/octet-stream");
    expect(Buffer.from(bodyOf(requests[0] as HostHttpRequest)).toString()).toBe("plain bytes");
  });

  test.each<[string, Record<string, unknown>, Partial<Record<string, unknown>>]>([
    ["size missing: the prepared byte count", { size: "12" }, { size: 5 }],
    ["type missing: mime_type", { mime_type: "text/x-a" }, { type: "text/x-a" }],
    ["no type at all: the prepared type", {}, { type: "application/pdf" }],
    ["dim as text is taken", { dim: "640x480" }, { dim: "640x480" }],
    ["dim as a number is not", { dim: 640 }, { dim: undefined }],
  ])("descriptor: %s", async (_name, fields, expected) => {
    answer = () => ({ status: 200, body: JSON.stringify({ url: `${ORIGIN}/media/x`, sha256: "0".repeat(64), ...fields }) });
    const descriptor = await uploadMedia({ bytes: ascii("%PDF-"), type: "application/pdf", name: "a.pdf" }, TENANT);
    for (const [key, value] of Object.entries(expected)) expect(descriptor[key as keyof typeof descriptor], key).toBe(value);
  });

  test.each<[string, HostHttpResponse, string]>([
    ["a refusal with a JSON error", { status: 401, body: '{"error":" authorization has expired "}' }, "Host/Blossom rejected the upload (401): authorization has expired"],
    ["a refusal with plain text", { status: 413, body: "  payload too large\n" }, "Host/Blossom rejected the upload (413): payload too large"],
    ["a refusal with a blank JSON error", { status: 500, body: '{"error":"  "}' }, 'Host/Blossom rejected the upload (500): {"error":"  "}'],
    ["a refusal with no text", { status: 502, body: "" }, "Host/Blossom rejected the upload (502): Upload failed (502)"],
    ["success that is not JSON", { status: 200, body: "<html>ok</html>" }, UPLOAD_ERRORS.notJson],
    ["success with a JSON list", { status: 200, body: "[]" }, UPLOAD_ERRORS.notObject],
    ["success with JSON null", { status: 200, body: "null" }, UPLOAD_ERRORS.notObject],
    ["success with no text", { status: 200, body: "" }, UPLOAD_ERRORS.noDescriptor],
    ["a hash of 63 characters", { status: 200, body: JSON.stringify({ url: `${ORIGIN}/media/x`, sha256: "a".repeat(63) }) }, UPLOAD_ERRORS.noDescriptor],
    ["an empty URL", { status: 200, body: JSON.stringify({ url: "", sha256: "a".repeat(64) }) }, UPLOAD_ERRORS.noDescriptor],
  ])("fails on %s", async (_name, response, text) => {
    answer = () => response;
    await expect(uploadMedia({ bytes: ascii("hello"), type: "text/plain", name: "a.txt" }, TENANT)).rejects.toThrow(text);
  });

  test("a native failure is passed on as it is", async () => {
    bridge.handle("host_http_request", () => {
      throw "host request failed: URL not allowed";
    });
    await expect(uploadMedia({ bytes: ascii("x"), type: "", name: "x" }, TENANT)).rejects.toThrow("host request failed: URL not allowed");
  });

  test("an upload with no answer within 120,000 ms fails as timed out", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const arrived = bridge.hang("host_http_request");
    const outcome = uploadMedia({ bytes: ascii("x"), type: "", name: "x" }, TENANT).then(
      () => "resolved",
      (e: Error) => e.message,
    );
    await arrived;
    await vi.advanceTimersByTimeAsync(119_999);
    expect(await Promise.race([outcome, Promise.resolve("pending")])).toBe("pending");
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toBe(UPLOAD_ERRORS.timedOut);
  });

  test("empty and oversized files are refused before anything is sent", async () => {
    await expect(uploadMedia({ bytes: new Uint8Array(), type: "", name: "e" }, TENANT)).rejects.toThrow(UPLOAD_ERRORS.empty);
    expect(() => checkUploadSize({ size: MAX_UPLOAD_BYTES })).not.toThrow();
    expect(() => checkUploadSize({ size: MAX_UPLOAD_BYTES + 1 })).toThrow(UPLOAD_ERRORS.tooLarge);
    expect(() => checkUploadSize({ size: -1 })).toThrow(UPLOAD_ERRORS.empty);
    expect(bridge.calls).toEqual([]);
  });
});

describe("file names in Content-Disposition", () => {
  test.each([
    ["quotes, slashes, backslashes", 'my "best"/photo\\1.png', 'attachment; filename="my _best__photo_1.png"'],
    ["empty", "", 'attachment; filename="file"'],
    ["control characters", "tab\there\u0000.txt", 'attachment; filename="tab_here_.txt"'],
    ["beyond ASCII", "写真.jpg", "attachment; filename=\"__.jpg\"; filename*=UTF-8''%E5%86%99%E7%9C%9F.jpg"],
    ["beyond ASCII, with ' ( )", "café (1)'s.pdf", "attachment; filename=\"caf_ (1)'s.pdf\"; filename*=UTF-8''caf%C3%A9%20%281%29%27s.pdf"],
    ["200 characters", `${"n".repeat(200)}.png`, `attachment; filename="${"n".repeat(180)}"`],
    ["181 emoji, cut between characters", `${"😀".repeat(181)}`, `attachment; filename="${"_".repeat(180)}"; filename*=UTF-8''${"%F0%9F%98%80".repeat(180)}`],
  ])("%s", (_label, name, header) => {
    expect(contentDisposition(name)).toBe(header);
  });

  test("what goes out is a header the fetch standard accepts", () => {
    for (const name of ["写真.jpg", "a\u0085b", "x\ny"]) {
      expect(() => new Headers({ "Content-Disposition": contentDisposition(name) })).not.toThrow();
    }
  });
});

describe("prepareUpload", () => {
  const heic = concat(ftyp("heic", ["mif1"]), new Array(16).fill(0));
  const avif = concat(ftyp("avif", ["mif1"]), new Array(16).fill(0));
  const quicktime = concat(ftyp("qt  ", ["qt  "]), new Array(16).fill(0));
  const oddContainer = concat(ftyp("crx ", ["abcd"]), new Array(16).fill(0));

  test("a HEIC or AVIF photo that converts goes as JPEG under the name with .jpg, its metadata stripped", async () => {
    for (const [bytes, type] of [[heic, "image/heic"], [avif, "image/avif"]] as const) {
      const { codec, calls } = fakeCodec();
      const prepared = await prepareUpload(bytes, "", "IMG_0001.HEIC", codec);
      expect(calls).toEqual([{ type, quality: 0.92 }]);
      expect(prepared.type).toBe("image/jpeg");
      expect(prepared.filename).toBe("IMG_0001.jpg");
      // The codec's EXIF went with the strip.
      expect(Buffer.from(prepared.bytes).toString("hex")).toBe(Buffer.from(jpeg(jfif(), JPEG_DQT, JPEG_SOF, JPEG_SCAN, JPEG_EOI)).toString("hex"));
    }
    const { codec } = fakeCodec();
    expect((await prepareUpload(heic, "", "", codec)).filename).toBe("file.jpg");
    expect((await prepareUpload(heic, "", "photo", codec)).filename).toBe("photo.jpg");
  });

  test.each<[string, Uint8Array, ImageCodec, string]>([
    ["no decoder", heic, { toJpeg: () => Promise.reject(new Error("no image decoder")) }, UPLOAD_ERRORS.heic],
    ["a result that is not JPEG", heic, { toJpeg: async () => png(PNG_IHDR, PNG_IEND) }, UPLOAD_ERRORS.heic],
    ["an AVIF that fails", avif, { toJpeg: () => Promise.reject(new Error("decode")) }, UPLOAD_ERRORS.avif],
  ])("conversion fails: %s", async (_name, bytes, codec, text) => {
    await expect(prepareUpload(bytes, "image/heic", "a.heic", codec)).rejects.toThrow(text);
  });

  test.each<[string, Uint8Array, string, string]>([
    ["QuickTime", quicktime, "video/quicktime", UPLOAD_ERRORS.video],
    ["QuickTime declared as JPEG", quicktime, "image/jpeg", UPLOAD_ERRORS.video],
    ["an unknown container declared as an image", oddContainer, "image/png", UPLOAD_ERRORS.imageContainer],
    ["an unknown container declared as video", oddContainer, "video/x-thing", UPLOAD_ERRORS.video],
  ])("refused: %s", async (_name, bytes, declared, text) => {
    await expect(prepareUpload(bytes, declared, "clip", fakeCodec().codec)).rejects.toThrow(text);
  });

  test("MP4 and plain files go as they are", async () => {
    const mp4 = concat(ftyp("isom", ["mp41"]), new Array(16).fill(0));
    expect(await prepareUpload(mp4, "", "clip.mp4")).toEqual({ bytes: mp4, type: "video/mp4", filename: "clip.mp4" });
    const pdf = ascii("%PDF-1.7");
    expect(await prepareUpload(pdf, "application/pdf", "a.pdf")).toEqual({ bytes: pdf, type: "application/pdf", filename: "a.pdf" });
  });

  test("a JPEG turned by its EXIF is drawn upright by the codec and stripped; an upright one is only stripped", async () => {
    const turned = jpeg(jfif(), exifOrientation(6), JPEG_DQT, JPEG_SOF, JPEG_SCAN, JPEG_EOI);
    const { codec, calls } = fakeCodec();
    const prepared = await prepareUpload(turned, "image/jpeg", "portrait.jpg", codec);
    expect(calls).toEqual([{ type: "image/jpeg", orientation: 6, quality: 0.92 }]);
    expect(prepared).toMatchObject({ type: "image/jpeg", filename: "portrait.jpg" });
    expect(Buffer.from(prepared.bytes).includes(Buffer.from("Exif"))).toBe(false);

    const upright = fakeCodec();
    const plain = await prepareUpload(jpeg(jfif(), exifOrientation(1), JPEG_DQT, JPEG_SOF, JPEG_SCAN, JPEG_EOI), "image/jpeg", "p.jpg", upright.codec);
    expect(upright.calls).toEqual([]);
    expect(Buffer.from(plain.bytes).toString("hex")).toBe(Buffer.from(jpeg(jfif(), JPEG_DQT, JPEG_SOF, JPEG_SCAN, JPEG_EOI)).toString("hex"));

    // Without a decoder the turned JPEG is still stripped (and never sent with its EXIF).
    const failing: ImageCodec = { toJpeg: () => Promise.reject(new Error("no decoder")) };
    const stripped = await prepareUpload(turned, "image/jpeg", "portrait.jpg", failing);
    expect(Buffer.from(stripped.bytes).includes(Buffer.from("Exif"))).toBe(false);
  });
});
