import { describe, expect, test } from "vitest";
import { classifyDeskDocument, deskMessageStatus, expectedFrameOrigin, isFrameMessage, looksUnauthorized, probeDeskFrame } from "./deskFrame";

const parse = (text: string, type: DOMParserSupportedType = "text/html") => new DOMParser().parseFromString(text, type);

describe("the probe's classification of a readable document", () => {
  test.each<[string, Document, string]>([
    ["the viewer's screen element", parse('<body><div id="screen"></div>{"status":401}</body>'), "html"],
    ["a title naming the desk", parse("<title>TAVRIN Computer desk</title><body>[]</body>"), "html"],
    ["a 401 page", parse("<body><h1>401 Unauthorized</h1></body>"), "unauthorized"],
    ["a JSON refusal by status", parse('<body>{"status":401}</body>'), "unauthorized"],
    ["a JSON refusal by code", parse('<body>{"code":401,"error":"nope"}</body>'), "unauthorized"],
    ["an expired session", parse('<body>{"error":"session","message":"has expired"}</body>'), "unauthorized"],
    ["an invalid token", parse('<body>{"message":"invalid session token"}</body>'), "unauthorized"],
    ["JSON that is no refusal", parse('<body>{"ok":true}</body>'), "non-html"],
    ["a JSON list", parse("<body>[1,2]</body>"), "non-html"],
    ["an XML document", parse("<desk><state>up</state></desk>", "application/xml"), "non-html"],
    ["a plain page", parse("<body><p>Welcome</p></body>"), "html"],
    ["401 alone is no refusal", parse("<body>Error 401</body>"), "html"],
    ["unauthorized without 401 in plain text is none either", parse("<body>unauthorized access</body>"), "html"],
  ])("%s", (_, doc, expected) => {
    expect(classifyDeskDocument(doc)).toBe(expected);
  });

  test.each([
    ["401 inside another number", "Error 4012 unauthorized", false],
    ["the word 401 with the letters", "HTTP 401: UNAUTHORIZED", true],
    ["JSON with an error and message that say it", '{"error":"Unauthorized"}', true],
    ["JSON saying invalid before token", '{"message":"invalid or missing token"}', true],
    ["JSON saying token before invalid", '{"message":"token invalid"}', false],
  ])("looksUnauthorized: %s", (_, text, expected) => {
    expect(looksUnauthorized(text)).toBe(expected);
  });

  test("a frame whose document cannot be read, or is not there, is unknown", () => {
    const frame = document.createElement("iframe");
    Object.defineProperty(frame, "contentDocument", { get: () => null, configurable: true });
    expect(probeDeskFrame(frame)).toBe("unknown");
    Object.defineProperty(frame, "contentDocument", {
      get: () => {
        throw new DOMException("Blocked a frame with origin", "SecurityError");
      },
    });
    expect(probeDeskFrame(frame)).toBe("unknown");
    expect(probeDeskFrame(null)).toBe("unknown");
  });
});

test.each([
  [{ source: "tavrin-desktop", status: "connected" }, "connected"],
  [{ source: "tavrin-desktop", status: "connecting" }, "connecting"],
  [{ source: "tavrin-desktop", status: "disconnected" }, "disconnected"],
  [{ source: "tavrin-desktop", status: "live" }, null],
  [{ source: "other", status: "connected" }, null],
  ['{"source":"tavrin-desktop","status":"connected"}', null],
  [null, null],
])("deskMessageStatus(%j) is %s", (data, expected) => {
  expect(deskMessageStatus(data)).toBe(expected);
});

describe("which messages count", () => {
  const frameWindow = {} as Window;
  const otherWindow = {} as Window;
  test.each<[string, Pick<MessageEvent, "source" | "origin">, boolean]>([
    ["the frame's window and origin", { source: frameWindow, origin: "https://desk.test" }, true],
    ["another window", { source: otherWindow, origin: "https://desk.test" }, false],
    ["no source", { source: null, origin: "https://desk.test" }, false],
    ["a foreign origin", { source: frameWindow, origin: "https://evil.test" }, false],
  ])("%s", (_, event, expected) => {
    expect(isFrameMessage(event, frameWindow, "https://desk.test")).toBe(expected);
  });

  test("without a frame window nothing counts, a message without a source included", () => {
    expect(isFrameMessage({ source: null, origin: "null" }, null, "null")).toBe(false);
  });

  test("the frame's origin: its URL's with allow-same-origin, else the opaque origin", () => {
    expect(expectedFrameOrigin("https://desk.test:8443/s/a/desktop?x=1", "allow-scripts allow-same-origin")).toBe("https://desk.test:8443");
    expect(expectedFrameOrigin("/computer-desktop/vnc.html", "allow-scripts allow-forms")).toBe("null");
    expect(expectedFrameOrigin("/computer-desktop/vnc.html", "allow-scripts allow-same-origin", "https://tenant.test/app")).toBe("https://tenant.test");
  });
});
