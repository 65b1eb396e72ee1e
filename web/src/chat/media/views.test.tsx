import { act, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../../test/fake-bridge";
import type { HostHttpRequest, HostHttpResponse } from "../../platform/hostFetch";
import type { MediaAttachment } from "../events";
import { ChatAttachmentFile } from "./ChatAttachmentFile";
import { ChatAttachmentImage } from "./ChatAttachmentImage";
import { attachmentFileName, formatFileSize, isImageAttachment } from "./attachments";
import { useAuthorizedMediaSource, type MediaSourceInput } from "./useAuthorizedMediaSource";
import { wholeClick } from "../../../test/clicks";

const TENANT = "wss://acme.tavrin.test";
const HASH = "ab".repeat(32);
const URL_ON_SERVER = `https://acme.tavrin.test/media/${HASH}.png`;

let bridge: FakeBridge;
let requests: HostHttpRequest[];
let reply: () => HostHttpResponse | Promise<HostHttpResponse>;
let objectUrls: string[];
let revoked: string[];

beforeEach(() => {
  bridge = installFakeBridge();
  requests = [];
  reply = () => ({ status: 200, body: "", bodyBase64: Buffer.from("png bytes").toString("base64"), contentType: "image/png" });
  bridge.handle("identity_sign_event", (args) => ({ id: "e".repeat(64), pubkey: "a".repeat(64), sig: "f".repeat(128), ...(args.request as object) }));
  bridge.handle("host_http_request", (args) => {
    requests.push(args.request as HostHttpRequest);
    return reply();
  });
  objectUrls = [];
  revoked = [];
  vi.spyOn(URL, "createObjectURL").mockImplementation((blob) => {
    const url = `blob:test/${objectUrls.length}-${(blob as Blob).type}`;
    objectUrls.push(url);
    return url;
  });
  vi.spyOn(URL, "revokeObjectURL").mockImplementation((url) => void revoked.push(url));
});

const attachment = (over: Partial<MediaAttachment> = {}): MediaAttachment => ({ url: URL_ON_SERVER, sha256: HASH, type: "image/png", size: 2048, filename: " cat.png ", ...over });

describe("useAuthorizedMediaSource", () => {
  const hook = (input: MediaSourceInput) => renderHook((props: MediaSourceInput) => useAuthorizedMediaSource(props), { initialProps: input });

  test.each<[string, MediaSourceInput, string | undefined]>([
    ["a blob URL is its own source", { url: "blob:app://main/1", tenantUrl: TENANT }, "blob:app://main/1"],
    ["a data URL is its own source", { url: "data:image/png;base64,AAAA" }, "data:image/png;base64,AAAA"],
    ["without a tenant nothing is shown", { url: URL_ON_SERVER, sha256: HASH }, undefined],
    ["without a hash nothing is shown", { url: "https://elsewhere.test/cat.png", tenantUrl: TENANT }, undefined],
    ["a bare remote URL only when allowed", { url: "https://elsewhere.test/cat.png", tenantUrl: TENANT, allowBareRemote: true }, "https://elsewhere.test/cat.png"],
  ])("%s", (_name, input, src) => {
    const { result } = hook(input);
    expect(result.current).toEqual({ src, failed: false });
    expect(requests).toEqual([]);
  });

  test("a blob of the media server is fetched with authorisation, even with the hash only in its path, and released", async () => {
    const { result, unmount } = hook({ url: URL_ON_SERVER, sha256: "", type: "image/png", tenantUrl: TENANT });
    expect(result.current).toEqual({ src: undefined, failed: false });
    await waitFor(() => expect(result.current.src).toBe("blob:test/0-image/png"));
    expect(requests[0]?.headers.Authorization).toMatch(/^Nostr /);
    unmount();
    expect(revoked).toEqual(["blob:test/0-image/png"]);
  });

  test("a failed fetch sets failed; a result that arrives after the inputs changed is dropped", async () => {
    reply = () => ({ status: 403, body: "no" });
    const { result, rerender } = hook({ url: URL_ON_SERVER, sha256: HASH, tenantUrl: TENANT });
    await waitFor(() => expect(result.current).toEqual({ src: undefined, failed: true }));

    let release!: (r: HostHttpResponse) => void;
    reply = () => new Promise((resolve) => (release = resolve));
    rerender({ url: `https://acme.tavrin.test/media/${"cd".repeat(32)}.png`, tenantUrl: TENANT });
    expect(result.current).toEqual({ src: undefined, failed: false });
    await waitFor(() => expect(requests).toHaveLength(2));
    rerender({ url: "data:,x" });
    await act(async () => release({ status: 200, body: "late" }));
    expect(result.current.src).toBe("data:,x");
    expect(objectUrls).toEqual([]);
  });
});

describe("ChatAttachmentImage and the lightbox", () => {
  test("shows the file until the image has loaded, then the figure; the lightbox closes by Escape, backdrop and button", async () => {
    render(<ChatAttachmentImage attachment={attachment()} tenantUrl={TENANT} />);
    expect(screen.getByTestId("chat-attachment-file")).toBeTruthy();
    const figure = await screen.findByTestId("chat-attachment-image");
    const expand = screen.getByTestId("chat-image-expand");
    expect(expand.getAttribute("aria-label")).toBe("Expand cat.png");
    expect(figure.querySelector("img")?.getAttribute("alt")).toBe("cat.png");

    const open = () => {
      fireEvent.click(expand);
      return screen.getByTestId("chat-image-lightbox");
    };
    let box = open();
    expect(box.getAttribute("aria-label")).toBe("cat.png");
    expect(box.parentElement).toBe(document.body);
    fireEvent.click(screen.getByTestId("chat-image-lightbox-img"));
    expect(screen.queryByTestId("chat-image-lightbox")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByTestId("chat-image-lightbox")).toBeNull();

    box = open();
    wholeClick(box);
    expect(screen.queryByTestId("chat-image-lightbox")).toBeNull();

    open();
    const close = screen.getByTestId("chat-image-lightbox-close");
    expect(close.getAttribute("aria-label")).toBe("Close image");
    fireEvent.click(close);
    expect(screen.queryByTestId("chat-image-lightbox")).toBeNull();
  });

  test("an image that cannot be loaded stays a file", async () => {
    reply = () => ({ status: 500, body: "" });
    render(<ChatAttachmentImage attachment={attachment()} tenantUrl={TENANT} />);
    await waitFor(() => expect(requests).toHaveLength(1));
    await act(async () => {});
    expect(screen.getByTestId("chat-attachment-file")).toBeTruthy();
    expect(screen.queryByTestId("chat-attachment-image")).toBeNull();
  });
});

describe("ChatAttachmentFile", () => {
  function clicks() {
    const saved: Array<{ href: string; download: string }> = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      saved.push({ href: this.href, download: this.download });
    });
    return saved;
  }

  test("shows name and size; a click fetches with authorisation and saves under the name, disabled meanwhile", async () => {
    const saved = clicks();
    let release!: (r: HostHttpResponse) => void;
    reply = () => new Promise((resolve) => (release = resolve));
    render(<ChatAttachmentFile attachment={attachment({ url: `/media/${HASH}.pdf`, type: "application/pdf", filename: "report.pdf" })} tenantUrl={TENANT} />);
    const button = screen.getByTestId("chat-attachment-file") as HTMLButtonElement;
    expect(button.textContent).toBe("report.pdf2.0 KB");
    fireEvent.click(button);
    await waitFor(() => expect(button.disabled).toBe(true));
    await waitFor(() => expect(requests).toHaveLength(1));
    await act(async () => release({ status: 200, body: "", bodyBase64: Buffer.from("%PDF").toString("base64"), contentType: "" }));
    await waitFor(() => expect(button.disabled).toBe(false));
    expect(requests[0]?.url).toBe(`https://acme.tavrin.test/media/${HASH}.pdf`);
    // The native reply had no type: hostFetch's default stands.
    expect(saved).toEqual([{ href: "blob:test/0-application/json", download: "report.pdf" }]);
  });

  test.each<[string, Partial<MediaAttachment>, string | null, string | undefined]>([
    ["no tenant: an http link opens outside the page", { url: "https://files.test/a.zip", sha256: "" }, null, "https://files.test/a.zip"],
    ["no hash: an http link opens outside the page", { url: "https://files.test/a.zip", sha256: "" }, TENANT, "https://files.test/a.zip"],
    ["another server, hash and all: opened as a link, not fetched", { url: `https://files.test/media/${HASH}.zip` }, TENANT, `https://files.test/media/${HASH}.zip`],
    ["a javascript: URL does nothing", { url: "javascript:alert(1)", sha256: "" }, null, undefined],
    ["a relative URL without a tenant does nothing", { url: `/media/${HASH}.zip` }, null, undefined],
  ])("%s", async (_name, over, tenant, opened) => {
    const saved = clicks();
    bridge.handle("plugin:opener|open_url", () => null);
    render(<ChatAttachmentFile attachment={attachment(over)} tenantUrl={tenant} />);
    fireEvent.click(screen.getByTestId("chat-attachment-file"));
    await act(async () => {});
    expect(bridge.callsOf("plugin:opener|open_url").map((c) => c.args.url)).toEqual(opened ? [opened] : []);
    expect(saved).toEqual([]);
    expect(requests).toEqual([]);
  });

  test("a local URL is saved directly; a size of 0 is not shown", async () => {
    const saved = clicks();
    render(<ChatAttachmentFile attachment={attachment({ url: "blob:app://main/9", size: 0, filename: "" })} tenantUrl={TENANT} />);
    const button = screen.getByTestId("chat-attachment-file");
    expect(button.textContent).toBe("9");
    fireEvent.click(button);
    await act(async () => {});
    expect(saved).toEqual([{ href: "blob:app://main/9", download: "9" }]);
  });
});

test.each<[string, Partial<MediaAttachment>, boolean, string]>([
  ["image type", { type: "image/webp", filename: undefined }, true, `${HASH}.png`],
  ["image by name", { type: "application/octet-stream", filename: "a.JPEG" }, true, "a.JPEG"],
  ["a file", { type: "application/pdf", filename: "  " , url: "https://x/files/" }, false, "file"],
])("isImageAttachment and attachmentFileName: %s", (_name, over, image, name) => {
  expect(isImageAttachment(attachment(over))).toBe(image);
  expect(attachmentFileName(attachment(over))).toBe(name);
});

test.each([
  [0, "0 B"],
  [1023, "1023 B"],
  [1024, "1.0 KB"],
  [1536, "1.5 KB"],
  [1048575, "1024.0 KB"],
  [1048576, "1.0 MB"],
  [26214400, "25.0 MB"],
])("formatFileSize(%i) = %s", (bytes, text) => {
  expect(formatFileSize(bytes)).toBe(text);
});
