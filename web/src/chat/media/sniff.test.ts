import { describe, expect, test } from "vitest";
import { sniffImageType, sniffMediaKind } from "./sniff";
import { ascii, concat, ftyp, PNG_SIGNATURE } from "../../../test/image-bytes";

describe("sniffImageType", () => {
  test.each<[string, Uint8Array, string]>([
    ["PNG signature", Uint8Array.from([...PNG_SIGNATURE, 0]), "image/png"],
    ["PNG signature cut", Uint8Array.from(PNG_SIGNATURE.slice(0, 7)), "fallback"],
    ["JPEG, 3 bytes", Uint8Array.from([0xff, 0xd8, 0xff]), "image/jpeg"],
    ["JPEG, 2 bytes", Uint8Array.from([0xff, 0xd8]), "fallback"],
    ["GIF87a", ascii("GIF87a"), "image/gif"],
    ["GIF89a", ascii("GIF89a..."), "image/gif"],
    ["GIF88a", ascii("GIF88a"), "fallback"],
    ["WebP", ascii("RIFF\0\0\0\0WEBP"), "image/webp"],
    ["RIFF of another kind", ascii("RIFF\0\0\0\0WAVE"), "fallback"],
    ["WebP cut", ascii("RIFF\0\0\0\0WEB"), "fallback"],
    ["empty", new Uint8Array(), "fallback"],
  ])("%s", (_name, bytes, expected) => {
    expect(sniffImageType(bytes, "fallback")).toBe(expected);
  });

  test("the fallback is empty by default", () => {
    expect(sniffImageType(ascii("hello"))).toBe("");
  });
});

describe("sniffMediaKind", () => {
  const pad = (bytes: Uint8Array) => concat(bytes, new Array(32).fill(0));
  test.each<[string, Uint8Array, string, unknown]>([
    ["an image", Uint8Array.from([0xff, 0xd8, 0xff, 0xe0]), "application/pdf", { kind: "image", type: "image/jpeg" }],
    ["HEIC, major brand", pad(ftyp("heic", ["mif1"])), "", { kind: "heic" }],
    ["HEIF by its compatible mif1", pad(ftyp("xxxx", ["mif1", "miaf"])), "", { kind: "heic" }],
    ["AVIF wins over a HEIF brand", pad(ftyp("mif1", ["avif"])), "", { kind: "avif" }],
    ["AVIF sequence", pad(ftyp("avis")), "", { kind: "avif" }],
    ["MP4", pad(ftyp("isom", ["iso2", "avc1", "mp41"])), "video/mp4", { kind: "video-mp4" }],
    ["MP4 by a compatible brand", pad(ftyp("XAVC", ["mp42"])), "", { kind: "video-mp4" }],
    ["M4V", pad(ftyp("M4V ")), "", { kind: "video-mp4" }],
    ["QuickTime", pad(ftyp("qt  ", ["qt  "])), "video/quicktime", { kind: "video-other", label: "QuickTime/MOV" }],
    ["QuickTime with an MP4 brand too", pad(ftyp("qt  ", ["isom"])), "", { kind: "video-other", label: "QuickTime/MOV" }],
    ["unknown brand", pad(ftyp("crx ", ["abcd"])), "", { kind: "video-other", label: "ISO-BMFF (crx)" }],
    ["blank brand", pad(ftyp("\0\0\0\0")), "", { kind: "video-other", label: "ISO-BMFF (unknown)" }],
    // A box of size 0 runs to the end of the data; its brands start at 8.
    ["size 0", ftyp("heic", ["mif1"], "size0"), "", { kind: "heic" }],
    // Size 1: the 64-bit size follows, the content begins at 16.
    ["size 1", ftyp("avif", [], "size1"), "", { kind: "avif" }],
    ["size 1, upper half of the size not zero", Uint8Array.from([0, 0, 0, 1, ...ascii("ftyp"), 0, 0, 0, 1, 0, 0, 0, 24, ...ascii("avif"), 0, 0, 0, 0]), "image/avif", { kind: "file", type: "application/octet-stream" }],
    ["size 1, too short", Uint8Array.from([0, 0, 0, 1, ...ascii("ftyp"), 0, 0, 0, 0, 0, 0, 0, 24, ...ascii("avi")]), "", { kind: "file", type: "application/octet-stream" }],
    ["a box smaller than its header", concat([0, 0, 0, 15], ascii("ftypheic"), new Array(8).fill(0)), "", { kind: "file", type: "application/octet-stream" }],
    ["size 1 naming a box smaller than its header", Uint8Array.from([0, 0, 0, 1, ...ascii("ftyp"), 0, 0, 0, 0, 0, 0, 0, 23, ...ascii("avif"), 0, 0, 0, 0]), "", { kind: "file", type: "application/octet-stream" }],
    ["a brand beyond the cut end is not read", concat([0, 0, 0, 40], ascii("ftypisom"), [0, 0, 0, 0], ascii("avi")), "", { kind: "video-mp4" }],
    ["a PDF keeps its type", ascii("%PDF-1.7\n"), "application/pdf", { kind: "file", type: "application/pdf" }],
    ["no declared type", ascii("just text"), "", { kind: "file", type: "application/octet-stream" }],
    ["declared as an image it is not", ascii("just text"), "image/png", { kind: "file", type: "application/octet-stream" }],
  ])("%s", (_name, bytes, declared, expected) => {
    expect(sniffMediaKind(bytes, declared)).toEqual(expected);
  });
});
