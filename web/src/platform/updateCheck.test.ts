import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../test/fake-bridge";
import { USER_AGENTS } from "../../test/user-agents";
import { checkForUpdate, classifyUpdate, installUpdate, pickUpdateArtifact } from "./updateCheck";
import { UPDATE_FEED_URL, type UpdateFeed } from "./updateFeed";
import { detectUpdatePlatform, type InstallKind } from "./updatePlatform";

const entry = (file: string) => ({ url: `https://downloads.example.test/platform/${file}?sig=1#x`, signature: "c2ln" });

function feed(version: string, files: Record<string, string>): UpdateFeed {
  return { version, platforms: Object.fromEntries(Object.entries(files).map(([key, file]) => [key, entry(file)])) };
}

describe("classifyUpdate", () => {
  const desktop = { desktop: true };
  const platformOf = (ua: string, kind: InstallKind) => detectUpdatePlatform(ua, kind);

  test.each([
    {
      name: "NSIS install, only the NSIS package",
      ua: USER_AGENTS.windows, kind: "nsis" as const, feed: feed("0.4.0", { "windows-x86_64-nsis": "Tavrin_0.4.0_x64-setup.exe" }),
      want: { kind: "update-available", canInstall: true, newerOnFeed: true, platformInFeed: true, artifactKey: "windows-x86_64-nsis" },
    },
    {
      name: "NSIS install, only the MSI package (NSIS takes any package)",
      ua: USER_AGENTS.windows, kind: "nsis" as const, feed: feed("0.4.0", { "windows-x86_64-msi": "Tavrin_0.4.0_x64.msi" }),
      want: { kind: "update-available", canInstall: true, artifactKey: "windows-x86_64-msi" },
    },
    {
      name: "MSI install, only the NSIS package",
      ua: USER_AGENTS.windows, kind: "msi" as const, feed: feed("0.4.0", { "windows-x86_64-nsis": "Tavrin_0.4.0_x64-setup.exe" }),
      want: { kind: "manual-download", canInstall: false, newerOnFeed: true, platformInFeed: true, artifactKey: "windows-x86_64-nsis" },
    },
    {
      name: "MSI install, an upper-case .MSI file",
      ua: USER_AGENTS.windows, kind: "msi" as const, feed: feed("0.4.0", { "windows-x86_64-msi": "TAVRIN.MSI" }),
      want: { kind: "update-available", artifactKey: "windows-x86_64-msi" },
    },
    {
      name: "AppImage in WebKitGTK",
      ua: USER_AGENTS.webkitGtk, kind: "appimage" as const,
      feed: feed("0.4.0", { "linux-x86_64-deb": "tavrin_0.4.0_amd64.deb", "linux-x86_64-appimage": "Tavrin_0.4.0.AppImage" }),
      want: { kind: "update-available", canInstall: true, artifactKey: "linux-x86_64-appimage" },
    },
    {
      name: ".deb install, only an AppImage published",
      ua: USER_AGENTS.webkitGtk, kind: "deb" as const, feed: feed("0.4.0", { "linux-x86_64-appimage": "Tavrin_0.4.0.AppImage" }),
      want: { kind: "manual-download", canInstall: false, artifactKey: "linux-x86_64-appimage" },
    },
    {
      name: "unknown install takes the plain key first",
      ua: USER_AGENTS.chromiumLinux, kind: "unknown" as const,
      feed: feed("0.4.0", { "linux-x86_64": "tavrin.tar.gz", "linux-x86_64-appimage": "Tavrin.AppImage" }),
      want: { kind: "update-available", artifactKey: "linux-x86_64" },
    },
    {
      name: "the same version",
      ua: USER_AGENTS.webkitGtk, kind: "appimage" as const, feed: feed("v0.3.12", { "linux-x86_64-appimage": "Tavrin.AppImage" }),
      want: { kind: "up-to-date", canInstall: false, newerOnFeed: false, platformInFeed: true, artifactKey: "linux-x86_64-appimage" },
    },
    {
      name: "no package for this platform",
      ua: USER_AGENTS.webkitGtk, kind: "appimage" as const, feed: feed("0.4.0", { "windows-x86_64-nsis": "setup.exe" }),
      want: { kind: "platform-missing", canInstall: false, newerOnFeed: true, platformInFeed: false, artifactKey: null },
    },
  ])("desktop: $name", ({ ua, kind, feed: f, want }) => {
    expect(classifyUpdate("0.3.12", f, desktop, platformOf(ua, kind))).toMatchObject(want);
  });

  test("a plain browser only previews, whatever the feed holds", () => {
    const platform = platformOf(USER_AGENTS.chromiumLinux, "unknown");
    expect(classifyUpdate("0.3.12", feed("0.4.0", { "linux-x86_64": "t.tgz" }), { desktop: false }, platform)).toEqual({
      kind: "preview", canInstall: false, newerOnFeed: true, platformInFeed: true, artifactKey: "linux-x86_64",
    });
    expect(classifyUpdate("0.3.12", feed("0.3.0", {}), { desktop: false }, platform)).toEqual({
      kind: "preview", canInstall: false, newerOnFeed: false, platformInFeed: false, artifactKey: null,
    });
    expect(classifyUpdate("0.3.12", null, desktop, platform)).toEqual({
      kind: "feed-error", canInstall: false, newerOnFeed: false, platformInFeed: false, artifactKey: null,
    });
  });

  test("the artifact's file name leaves out query and fragment; keys are the feed's own", () => {
    const platform = platformOf(USER_AGENTS.webkitGtk, "deb");
    expect(pickUpdateArtifact(feed("1.0.0", { "linux-x86_64-deb": "tavrin_1.0.0_amd64.deb" }), platform)).toMatchObject({
      fileName: "tavrin_1.0.0_amd64.deb", installable: true,
    });
    const inherited = { version: "1.0.0", platforms: JSON.parse('{"__proto__": {"url": "u", "signature": "s"}}') };
    expect(pickUpdateArtifact(inherited, { ...platform, keys: ["toString", "constructor"] })).toBeNull();
  });
});

describe("checkForUpdate", () => {
  let bridge: FakeBridge;
  const feedAnswer = (status: number, body: unknown) => () => ({
    status,
    body: typeof body === "string" ? body : JSON.stringify(body),
    contentType: "application/json",
  });
  const available = feed("0.4.0", { "linux-x86_64-appimage": "Tavrin_0.4.0.AppImage" });
  const offer = { id: 7, version: "0.4.0", currentVersion: "0.3.12", date: null, body: null, target: "linux-x86_64-appimage" };

  beforeEach(() => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue(USER_AGENTS.webkitGtk);
  });

  describe("in the desktop build", () => {
    beforeEach(() => {
      bridge = installFakeBridge({ "plugin:app|version": { ok: "0.3.12" }, desktop_install_kind: { ok: "appimage" } });
    });

    test("an installable newer release asks the framework's updater and offers its update", async () => {
      bridge.handle("host_http_request", feedAnswer(200, { ...available, notes: " Fixes ", pub_date: "2026-01-31" }));
      bridge.answer("plugin:updater|check", { ok: offer });
      const result = await checkForUpdate();
      expect(result).toMatchObject({ available: true, version: "0.4.0", update: offer, currentVersion: "0.3.12" });
      expect(result.feed).toMatchObject({ notes: " Fixes ", pubDate: "2026-01-31" });
      const [request] = bridge.callsOf("host_http_request");
      expect(request!.args.request).toMatchObject({ method: "GET", url: UPDATE_FEED_URL, headers: { Accept: "application/json" } });
    });

    test("the updater offering nothing leaves the feed's version and no update", async () => {
      bridge.handle("host_http_request", feedAnswer(200, available));
      bridge.answer("plugin:updater|check", { ok: null });
      expect(await checkForUpdate()).toMatchObject({ available: false, version: "0.4.0", update: null });
    });

    test("a release this install cannot take never reaches the updater", async () => {
      bridge.answer("desktop_install_kind", { ok: "deb" });
      bridge.handle("host_http_request", feedAnswer(200, available));
      const result = await checkForUpdate();
      expect(result.classification.kind).toBe("manual-download");
      expect(bridge.callsOf("plugin:updater|check")).toHaveLength(0);
    });

    test("204 from the feed: up to date, the latest being this version", async () => {
      bridge.handle("host_http_request", () => ({ status: 204, body: "" }));
      const result = await checkForUpdate();
      expect(result).toMatchObject({ available: false, version: "0.3.12", update: null, feed: { version: "0.3.12", platforms: {} } });
      expect(result.classification).toMatchObject({ kind: "up-to-date", canInstall: false, newerOnFeed: false });
      expect(bridge.callsOf("plugin:updater|check")).toHaveLength(0);
    });

    test.each([
      ["HTTP 500", feedAnswer(500, "boom"), "Update feed returned HTTP 500"],
      ["a redirect", feedAnswer(302, ""), "Update feed returned HTTP 302"],
      ["not JSON", feedAnswer(200, "<html>"), "Update feed is not a JSON object"],
      ["no platforms", feedAnswer(200, { version: "0.4.0" }), "Update feed is missing platforms"],
    ])("%s fails the check", async (_, answer, message) => {
      bridge.handle("host_http_request", answer);
      await expect(checkForUpdate()).rejects.toThrow(message);
    });

    test("checks asked for together read the feed once and share its outcome; a later one reads it again", async () => {
      let answerFeed: (() => void) | null = null;
      bridge.handle("host_http_request", () => new Promise((resolve) => (answerFeed = () => resolve(feedAnswer(200, available)()))));
      bridge.answer("plugin:updater|check", { ok: offer });
      const first = checkForUpdate();
      const second = checkForUpdate();
      await vi.waitFor(() => expect(answerFeed).not.toBeNull());
      answerFeed!();
      const [a, b] = await Promise.all([first, second]);
      expect(b).toBe(a);
      expect(bridge.callsOf("host_http_request")).toHaveLength(1);
      expect(bridge.callsOf("plugin:app|version")).toHaveLength(1);

      bridge.handle("host_http_request", () => ({ status: 500, body: "boom" }));
      await expect(checkForUpdate()).rejects.toThrow("Update feed returned HTTP 500");
      expect(bridge.callsOf("host_http_request")).toHaveLength(2);
      // A failed check is not kept either.
      bridge.handle("host_http_request", feedAnswer(200, available));
      expect(await checkForUpdate()).toMatchObject({ available: true, version: "0.4.0" });
    });

    test("a failing updater fails the check with its text", async () => {
      bridge.handle("host_http_request", feedAnswer(200, available));
      bridge.answer("plugin:updater|check", { err: "platform linux-x86_64-appimage was not found in the response" });
      await expect(checkForUpdate()).rejects.toBe("platform linux-x86_64-appimage was not found in the response");
    });

    test("installing downloads and installs that update, then restarts", async () => {
      bridge.answer("plugin:updater|download_and_install", { ok: null });
      bridge.answer("plugin:process|restart", { ok: null });
      await installUpdate(offer);
      expect(bridge.calls.map((c) => [c.cmd, c.args])).toEqual([
        ["plugin:updater|download_and_install", { id: 7 }],
        ["plugin:process|restart", {}],
      ]);
    });

    test("a failed install does not restart", async () => {
      bridge.answer("plugin:updater|download_and_install", { err: "signature verification failed: the signature does not match the package" });
      await expect(installUpdate(offer)).rejects.toMatch(/signature verification failed/);
      expect(bridge.callsOf("plugin:process|restart")).toHaveLength(0);
    });
  });

  describe("in a plain browser", () => {
    afterEach(() => vi.unstubAllGlobals());

    test("the page's own version against the feed, read by the browser", async () => {
      const fetchMock = vi.fn(async () => new Response(JSON.stringify(available), { status: 200 }));
      vi.stubGlobal("fetch", fetchMock);
      const result = await checkForUpdate();
      expect(result).toMatchObject({ available: false, version: "0.4.0", currentVersion: "0.3.12", update: null });
      expect(result.classification.kind).toBe("preview");
      expect(result.platform.installKind).toBe("unknown");
      expect(fetchMock).toHaveBeenCalledWith(UPDATE_FEED_URL, expect.objectContaining({ headers: { Accept: "application/json" } }));
    });

    test("a 204 is read as a document, which it is not", async () => {
      vi.stubGlobal("fetch", vi.fn(async () => new Response(null, { status: 204 })));
      await expect(checkForUpdate()).rejects.toThrow("Update feed is not a JSON object");
    });
  });
});
