import { describe, expect, test } from "vitest";
import { stripGifMetadata, stripImageMetadata, stripJpegMetadata, stripPngMetadata, stripWebpMetadata } from "./strip";
import {
  ascii,
  concat,
  exifOrientation,
  gif,
  GIF_COMMENT,
  GIF_CONTROL,
  GIF_IMAGE,
  GIF_LOOP,
  GIF_TRAILER,
  GIF_XMP,
  jfif,
  jpeg,
  JPEG_ADOBE,
  JPEG_DHT,
  JPEG_DQT,
  JPEG_EOI,
  JPEG_SCAN,
  JPEG_SOF,
  jpegSegment,
  png,
  pngChunk,
  PNG_IDAT,
  PNG_IEND,
  PNG_IHDR,
  pngText,
  webp,
  webpChunk,
} from "../../../test/image-bytes";

const hex = (bytes: Uint8Array | undefined) => (bytes ? Buffer.from(bytes).toString("hex") : undefined);

describe("PNG", () => {
  const sRGB = pngChunk("sRGB", [0]);
  const gAMA = pngChunk("gAMA", [0, 0, 0xb1, 0x8f]);
  const snapshot = pngText("kavel_agent_snapshot", '{"agent":1}');

  test("location, profile, text and time chunks go; colour chunks, the first snapshot text and the picture stay", () => {
    const input = png(
      PNG_IHDR,
      pngChunk("eXIf", "MM\0*"),
      pngChunk("iCCP", "icc\0\0data"),
      sRGB,
      gAMA,
      pngText("Comment", "hello"),
      snapshot,
      pngText("kavel_team_snapshot", "second"),
      pngChunk("tIME", [7, 230, 1, 1, 0, 0, 0]),
      pngChunk("zTXt", "k\0\0x"),
      pngChunk("iTXt", "k\0\0\0\0\0x"),
      pngChunk("prVt", "private"),
      PNG_IDAT,
      PNG_IEND,
    );
    expect(hex(stripPngMetadata(input))).toBe(hex(png(PNG_IHDR, sRGB, gAMA, snapshot, PNG_IDAT, PNG_IEND)));
  });

  test("a keyword only begins the snapshot name: not a snapshot", () => {
    const input = png(PNG_IHDR, pngText("kavel_agent_snapshotX", "x"), pngChunk("tEXt", "kavel_agent_snapshot"), PNG_IDAT, PNG_IEND);
    expect(hex(stripPngMetadata(input))).toBe(hex(png(PNG_IHDR, PNG_IDAT, PNG_IEND)));
  });

  test("the output ends at IEND; a chunk past the end, a missing IEND or no signature give up", () => {
    expect(hex(stripPngMetadata(concat(png(PNG_IHDR, PNG_IDAT, PNG_IEND), ascii("trailing"))))).toBe(hex(png(PNG_IHDR, PNG_IDAT, PNG_IEND)));
    const whole = png(PNG_IHDR, pngText("Comment", "x"), PNG_IDAT, PNG_IEND);
    expect(stripPngMetadata(whole.subarray(0, whole.length - 12))).toBeUndefined();
    expect(stripPngMetadata(whole.subarray(0, whole.length - 3))).toBeUndefined();
    expect(stripPngMetadata(ascii("not a png at all"))).toBeUndefined();
  });
});

describe("JPEG", () => {
  const picture = [JPEG_DQT, JPEG_SOF, JPEG_DHT, JPEG_SCAN, JPEG_EOI];
  const xmp = jpegSegment(0xe1, concat(ascii("http://ns.adobe.com/xap/1.0/\0"), ascii("<x:xmpmeta/>")));
  const icc = jpegSegment(0xe2, concat(ascii("ICC_PROFILE\0"), [1, 1, 0, 0]));
  const iptc = jpegSegment(0xed, concat(ascii("Photoshop 3.0\0"), ascii("8BIM")));
  const comment = jpegSegment(0xfe, "shot on a phone");

  test("EXIF, XMP, ICC, IPTC, APP15 and comments go; JFIF, Adobe and the picture stay byte for byte", () => {
    const input = jpeg(jfif(), exifOrientation(6), xmp, icc, iptc, jpegSegment(0xef, "x"), comment, JPEG_ADOBE, ...picture);
    expect(hex(stripJpegMetadata(input))).toBe(hex(jpeg(jfif(), JPEG_ADOBE, ...picture)));
  });

  test.each<[string, boolean, Uint8Array]>([
    ["JFIF with its thumbnail", true, jfif(2, 1)],
    ["JFIF longer than its thumbnail", false, jfif(0, 0, 3)],
    ["JFIF shorter than its thumbnail", false, jfif(2, 1, 3)],
    ["APP0 that is not JFIF", false, jpegSegment(0xe0, concat(ascii("JFXX"), [0, 0x10, 1, 2, 3, 4, 5, 6, 7, 8]))],
    ["Adobe of 12 bytes", true, JPEG_ADOBE],
    ["Adobe of 13 bytes", false, jpegSegment(0xee, concat(ascii("Adobe"), [0, 100, 0, 0, 0, 0, 1, 9]))],
    ["APP14 of another maker", false, jpegSegment(0xee, concat(ascii("Other"), [0, 100, 0, 0, 0, 0, 1]))],
  ])("%s: kept %s", (_name, kept, segment) => {
    const out = stripJpegMetadata(jpeg(segment, ...picture));
    expect(hex(out)).toBe(hex(kept ? jpeg(segment, ...picture) : jpeg(...picture)));
  });

  test("fill bytes before a marker are copied with a kept segment and dropped with a removed one", () => {
    const filled = (segment: Uint8Array) => concat([0xff, 0xff], segment);
    expect(hex(stripJpegMetadata(jpeg(filled(JPEG_DQT), filled(comment), JPEG_SOF, JPEG_DHT, JPEG_SCAN, JPEG_EOI)))).toBe(
      hex(jpeg(filled(JPEG_DQT), JPEG_SOF, JPEG_DHT, JPEG_SCAN, JPEG_EOI)),
    );
  });

  test("after the scan, a segment marker ends the entropy data; a comment between scans goes", () => {
    const second = concat(jpegSegment(0xda, [1, 1, 0, 0, 63, 0]), [0x9a, 0xbc]);
    const input = jpeg(JPEG_DQT, JPEG_SOF, JPEG_DHT, JPEG_SCAN, comment, JPEG_DHT, second, JPEG_EOI);
    expect(hex(stripJpegMetadata(input))).toBe(hex(jpeg(JPEG_DQT, JPEG_SOF, JPEG_DHT, JPEG_SCAN, JPEG_DHT, second, JPEG_EOI)));
  });

  test.each<[string, Uint8Array]>([
    ["no end of image", jpeg(JPEG_DQT, JPEG_SOF, JPEG_SCAN)],
    ["a stray byte outside the scan", jpeg(JPEG_DQT, [0x42], JPEG_SOF, JPEG_SCAN, JPEG_EOI)],
    ["a stuffed zero outside the scan", jpeg([0xff, 0x00], JPEG_SCAN, JPEG_EOI)],
    ["a second start of image", jpeg(JPEG_DQT, [0xff, 0xd8], JPEG_SCAN, JPEG_EOI)],
    ["a segment past the end", jpeg(JPEG_DQT, [0xff, 0xe1, 0x40, 0x00, 1, 2, 3])],
    ["a length below 2", jpeg([0xff, 0xe1, 0x00, 0x01], JPEG_SCAN, JPEG_EOI)],
    ["fill bytes to the end", jpeg(JPEG_DQT, [0xff, 0xff, 0xff])],
    ["one byte after a marker", jpeg(JPEG_DQT, [0xff, 0xe1, 0x00])],
    ["only three bytes", Uint8Array.from([0xff, 0xd8, 0xff])],
  ])("gives up on %s", (_name, input) => {
    expect(stripJpegMetadata(input)).toBeUndefined();
  });
});

describe("WebP", () => {
  const vp8x = (flags: number) => webpChunk("VP8X", [flags, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
  const vp8l = webpChunk("VP8L", [0x2f, 0, 0, 0, 1], 0xaa);

  test("EXIF, XMP and ICC chunks go, their VP8X flags are cleared, the RIFF size follows", () => {
    const input = webp([vp8x(0x20 | 0x10 | 0x08 | 0x04 | 0x02), webpChunk("ICCP", "icc"), webpChunk("ANIM", [0, 0, 0, 0, 0, 0]), vp8l, webpChunk("EXIF", "MM\0*"), webpChunk("XMP ", "<x/>")]);
    const out = stripWebpMetadata(input);
    const expected = webp([vp8x(0x10 | 0x02), webpChunk("ANIM", [0, 0, 0, 0, 0, 0]), vp8l]);
    expect(hex(out)).toBe(hex(expected));
    expect(new DataView((out as Uint8Array).buffer).getUint32(4, true)).toBe((out as Uint8Array).length - 8);
  });

  test("an odd VP8X keeps its own pad byte; trailing bytes shorter than a chunk header are not copied", () => {
    const odd = webpChunk("VP8X", [0x3c, 1, 2, 3, 4, 5, 6, 7, 8], 0x5a);
    const oddSize = concat(webp([odd, vp8l]), [1, 2, 3]);
    const input = concat(oddSize.subarray(0, 4), [(oddSize.length - 8) & 255, 0, 0, 0], oddSize.subarray(8));
    expect(hex(stripWebpMetadata(input))).toBe(hex(webp([webpChunk("VP8X", [0x10, 1, 2, 3, 4, 5, 6, 7, 8], 0x5a), vp8l])));
  });

  test.each<[string, Uint8Array]>([
    ["a RIFF size that is not the length", webp([vp8l], 99)],
    ["a chunk past the end", webp([concat(ascii("VP8L"), [50, 0, 0, 0, 1, 2])])],
    ["no WEBP", concat(ascii("RIFF"), [4, 0, 0, 0], ascii("WAVE"))],
  ])("gives up on %s", (_name, input) => {
    expect(stripWebpMetadata(input)).toBeUndefined();
  });
});

describe("GIF", () => {
  test("an animation keeps its looping block and graphic controls and loses comments and XMP", () => {
    const input = gif(GIF_LOOP, GIF_COMMENT, GIF_CONTROL, GIF_IMAGE, GIF_XMP, GIF_CONTROL, GIF_IMAGE, GIF_TRAILER);
    expect(hex(stripGifMetadata(input))).toBe(hex(gif(GIF_LOOP, GIF_CONTROL, GIF_IMAGE, GIF_CONTROL, GIF_IMAGE, GIF_TRAILER)));
  });

  test("plain text goes; a local colour table stays with its image; ANIMEXTS1.0 loops too", () => {
    const plainText = concat([0x21, 0x01, 12], new Array(12).fill(0), [2], ascii("hi"), [0]);
    const local = [0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0x80, 0, 0, 0, 1, 1, 1, 2, 2, 0x4c, 0x01, 0];
    const anim = concat([0x21, 0xff, 11], ascii("ANIMEXTS1.0"), [3, 1, 5, 0, 0]);
    expect(hex(stripGifMetadata(gif(anim, plainText, local, GIF_TRAILER)))).toBe(hex(gif(anim, local, GIF_TRAILER)));
  });

  test("a NETSCAPE block that is not the looping form is dropped like any application block", () => {
    const other = concat([0x21, 0xff, 11], ascii("NETSCAPE2.0"), [5, 2, 0, 0, 0, 0, 0]);
    expect(hex(stripGifMetadata(gif(other, GIF_IMAGE, GIF_TRAILER)))).toBe(hex(gif(GIF_IMAGE, GIF_TRAILER)));
  });

  test.each<[string, Uint8Array]>([
    ["no trailer", gif(GIF_IMAGE)],
    ["a graphic control of the wrong size", gif([0x21, 0xf9, 5, 0, 10, 0, 0, 0, 0], GIF_IMAGE, GIF_TRAILER)],
    ["a graphic control without its terminator", gif([0x21, 0xf9, 4, 0, 10, 0, 0, 1], GIF_IMAGE, GIF_TRAILER)],
    ["an application block of the wrong size", gif(concat([0x21, 0xff, 10], ascii("NETSCAPE2."), [0]), GIF_TRAILER)],
    ["sub-blocks past the end", gif(concat([0x21, 0xfe, 50], ascii("short")))],
    ["an unknown block", gif([0x99], GIF_TRAILER)],
    ["a colour table past the end", concat(ascii("GIF89a"), [1, 0, 1, 0, 0x87, 0, 0], [1, 2, 3])],
    ["another signature", concat(ascii("GIF90a"), [1, 0, 1, 0, 0, 0, 0], GIF_TRAILER)],
  ])("gives up on %s", (_name, input) => {
    expect(stripGifMetadata(input)).toBeUndefined();
  });
});

describe("stripImageMetadata", () => {
  test("gives the stripped image typed by what it is; a stripper that gives up leaves the bytes as they were", () => {
    const clean = png(PNG_IHDR, PNG_IDAT, PNG_IEND);
    const withText = png(PNG_IHDR, pngText("Comment", "x"), PNG_IDAT, PNG_IEND);
    expect(stripImageMetadata(withText, "image/jpeg")).toEqual({ bytes: clean, type: "image/png" });
    const cut = withText.subarray(0, withText.length - 12);
    const result = stripImageMetadata(cut, "image/png");
    expect(result.bytes).toBe(cut);
    expect(result.type).toBe("image/png");
  });

  test.each([
    ["application/pdf", "application/pdf"],
    ["image/png", "application/octet-stream"],
    ["", "application/octet-stream"],
  ])("bytes of no image format keep the hint %o unless it names an image: %o", (hint, type) => {
    const bytes = ascii("%PDF-1.4");
    expect(stripImageMetadata(bytes, hint)).toEqual({ bytes, type });
  });
});

describe("malformed input never throws", () => {
  // A small deterministic generator, so a failure names the input that caused it.
  function random(seed: number) {
    let s = seed >>> 0;
    return () => {
      s = (s + 0x6d2b79f5) >>> 0;
      let t = s;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  const samples: Record<string, Uint8Array> = {
    png: png(PNG_IHDR, pngChunk("eXIf", "MM"), pngText("kavel_agent_snapshot", "s"), PNG_IDAT, PNG_IEND),
    jpeg: jpeg(jfif(1, 1), exifOrientation(6), JPEG_ADOBE, JPEG_DQT, JPEG_SOF, JPEG_DHT, JPEG_SCAN, JPEG_EOI),
    webp: webp([webpChunk("VP8X", [0x2c, 0, 0, 0, 0, 0, 0, 0, 0, 0]), webpChunk("VP8L", [1, 2, 3]), webpChunk("EXIF", "e")]),
    gif: gif(GIF_LOOP, GIF_COMMENT, GIF_CONTROL, GIF_IMAGE, GIF_XMP, GIF_TRAILER),
  };

  test.each(Object.entries(samples))("%s cut at every length and with random bits flipped", (_kind, sample) => {
    const next = random(sample.length);
    const inputs: Uint8Array[] = [];
    for (let end = 0; end <= sample.length; end += 1) inputs.push(sample.slice(0, end));
    for (let i = 0; i < 400; i += 1) {
      const flipped = sample.slice();
      const flips = 1 + Math.floor(next() * 4);
      for (let f = 0; f < flips; f += 1) {
        const at = Math.floor(next() * flipped.length);
        flipped[at] = (flipped[at] as number) ^ (1 << Math.floor(next() * 8));
      }
      inputs.push(flipped);
    }
    const failures: string[] = [];
    for (const input of inputs) {
      try {
        // Whatever happens, nothing grows.
        if (stripImageMetadata(input, "image/png").bytes.length > input.length) failures.push(`grew: ${hex(input)}`);
      } catch (error) {
        failures.push(`${String(error)}: ${hex(input)}`);
      }
    }
    expect(failures).toEqual([]);
  });
});
