import { describe, expect, test } from "vitest";
import type { TLAsset } from "tldraw";
import { boardStatusFromSync, canvasAssetStore, canvasSyncMode, isSyncFailed, whiteboardSyncUrl } from "./canvasSync";

const KEY = "AbCd".repeat(16);
const lower = KEY.toLowerCase();

describe("whiteboardSyncUrl", () => {
  test.each([
    ["a path on the page's https origin", "/presenter", { protocol: "https:", host: "app.test:8443" }, `wss://app.test:8443/presenter/sync/canvas%3Astrategy?pubkey=${lower}`],
    ["a path on a plain http origin", "/presenter/", { protocol: "http:", host: "127.0.0.1:1420" }, `ws://127.0.0.1:1420/presenter/sync/canvas%3Astrategy?pubkey=${lower}`],
    ["an https base with several trailing slashes", "https://acme.test/presenter///", { protocol: "app:", host: "main" }, `wss://acme.test/presenter/sync/canvas%3Astrategy?pubkey=${lower}`],
    ["an http base on loopback", "http://127.0.0.1:3000/presenter", { protocol: "app:", host: "main" }, `ws://127.0.0.1:3000/presenter/sync/canvas%3Astrategy?pubkey=${lower}`],
    ["a scheme in capitals", "HTTPS://acme.test/presenter", { protocol: "app:", host: "main" }, `wss://acme.test/presenter/sync/canvas%3Astrategy?pubkey=${lower}`],
  ])("%s", (_, base, page, url) => {
    expect(whiteboardSyncUrl(base, "canvas:strategy", ` ${KEY} `, page)).toBe(url);
  });

  test("room id and key are encoded", () => {
    expect(whiteboardSyncUrl("https://a.test/p", "room/1 #2", "k&y=", { protocol: "https:", host: "x" })).toBe("wss://a.test/p/sync/room%2F1%20%232?pubkey=k%26y%3D");
  });
});

describe("canvasSyncMode", () => {
  test.each([
    [{ presenterUrl: "https://a.test/presenter", pubkey: KEY, presenterConnected: true }, "host"],
    [{ presenterUrl: "https://a.test/presenter", pubkey: KEY, presenterConnected: false }, "local"],
    [{ presenterUrl: "  ", pubkey: KEY, presenterConnected: true }, "local"],
    [{ presenterUrl: null, pubkey: KEY, presenterConnected: true }, "local"],
    [{ presenterUrl: "https://a.test/presenter", pubkey: " ", presenterConnected: true }, "local"],
    [{ presenterUrl: "https://a.test/presenter", pubkey: undefined, presenterConnected: true }, "local"],
  ])("%j is %s", (input, mode) => {
    expect(canvasSyncMode(input)).toBe(mode);
  });
});

describe("kit status on the board", () => {
  test.each([
    ["loading", false, "connecting", false],
    ["loading", true, "connecting", true],
    ["synced-remote", false, "live", false],
    ["error", false, "error", true],
  ])("%s (watchdog %s)", (status, timedOut, board, failed) => {
    expect(boardStatusFromSync(status)).toBe(board);
    expect(isSyncFailed(status, timedOut)).toBe(failed);
  });
});

describe("canvasAssetStore", () => {
  const store = canvasAssetStore(["https://acme.tavrin.test", "http://127.0.0.1:8799"]);
  const asset = (src: unknown) => ({ props: { src } }) as unknown as TLAsset;
  const context = { screenScale: 1, steppedScreenScale: 1, dpr: 1, networkEffectiveType: null, shouldResolveToOriginal: false };

  test("uploads fail with their text", async () => {
    await expect(Promise.resolve(store.upload(asset(null), new File(["x"], "x.png")))).rejects.toThrow("canvas asset uploads stay on the Host later");
  });

  test.each<[string, unknown, string | null]>([
    ["the media origin", "https://acme.tavrin.test/media/a.png", "https://acme.tavrin.test/media/a.png"],
    ["the configured harness on loopback", "http://127.0.0.1:8799/shot.png", "http://127.0.0.1:8799/shot.png"],
    ["inline image data", "data:image/png;base64,AAAA", "data:image/png;base64,AAAA"],
    ["a loopback port that is not the harness", "http://127.0.0.1:9222/json/version", null],
    ["a foreign origin", "https://tracker.example/p.png", null],
    ["an address on the member's network", "http://192.168.1.1/a.png", null],
    ["SVG data", "data:image/svg+xml,<svg/>", null],
    ["no source", null, null],
  ])("an asset on %s resolves to %s", (_name, src, resolved) => {
    expect(store.resolve?.(asset(src), context)).toBe(resolved);
  });
});
