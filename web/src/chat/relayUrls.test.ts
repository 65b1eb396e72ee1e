import { afterEach, describe, expect, it, vi } from "vitest";
import { BUILD_CONFIG } from "../platform/buildConfig";
import { ShellWebSocket } from "../platform/shellWebSocket";
import { installFakeBridge } from "../../test/fake-bridge";
import {
  isInternalRelayHost,
  normalizeRelayUrl,
  openRelaySocket,
  relayHostOf,
  relayHttpOrigin,
  resolveAuthRelayUrl,
  resolveRelayUrl,
} from "./relayUrls";

// Build values a test build may set; this build leaves the two relay values unset.
const overrides = vi.hoisted(() => new Map<string, string | undefined>());

vi.mock("../platform/buildConfig", async (importOriginal) => {
  const original = await importOriginal<typeof import("../platform/buildConfig")>();
  return {
    ...original,
    buildVariable: (name: Parameters<typeof original.buildVariable>[0]) =>
      overrides.has(name) ? overrides.get(name) : original.buildVariable(name),
  };
});

afterEach(() => overrides.clear());

const BUILD_RELAY = normalizeRelayUrl(BUILD_CONFIG.VITE_TENANT_URL);

describe("normalizeRelayUrl", () => {
  it.each([
    ["https://tavrin.example/relay?x=1", "wss://tavrin.example/relay?x=1"],
    ["HTTP://Host:8080/p", "ws://Host:8080/p"],
    ["  WSS://relay.example  ", "WSS://relay.example"],
    ["ws://127.0.0.1:3000", "ws://127.0.0.1:3000"],
    ["relay.example:7777", "ws://relay.example:7777"],
    ["", "ws://127.0.0.1:3000"],
    [" \t ", "ws://127.0.0.1:3000"],
  ])("%j gives %j", (input, expected) => {
    expect(normalizeRelayUrl(input)).toBe(expected);
  });
});

describe("relay URLs with the two relay build values unset", () => {
  it("the build has a public relay and no auth relay values", () => {
    expect(BUILD_RELAY).toMatch(/^wss:\/\/./);
    expect(BUILD_CONFIG.VITE_KAVEL_AUTH_RELAY_URL).toBe("");
    expect(BUILD_CONFIG.VITE_PUBLIC_TENANT_URL).toBe("");
  });

  it.each([["relay"], ["RELAY"], ["x.internal"], ["chat.corp.INTERNAL"]])("%j is an internal host", (host) => {
    expect(isInternalRelayHost(host)).toBe(true);
  });

  it.each([["relays"], ["internal"], ["x.internal.example"], ["localhost"], ["127.0.0.1"]])("%j is not internal", (host) => {
    expect(isInternalRelayHost(host)).toBe(false);
  });

  it.each([["ws://relay:7777"], ["https://x.internal/r"], ["relay"]])("internal %j opens the build's relay and logs in locally", (url) => {
    expect(resolveRelayUrl(url)).toBe(BUILD_RELAY);
    expect(resolveAuthRelayUrl(url)).toBe("ws://127.0.0.1:3000");
    expect(relayHostOf(url)).toBe("127.0.0.1:3000");
    expect(relayHttpOrigin(url)).toBe("http://127.0.0.1:3000");
  });

  it.each([
    ["ws://localhost:3000/", "localhost:3000", "http://localhost:3000"],
    ["127.0.0.1:3000", "127.0.0.1:3000", "http://127.0.0.1:3000"],
    ["https://acme.tavrin.example/relay", "acme.tavrin.example", "https://acme.tavrin.example"],
    ["wss://Acme.Example:8443", "acme.example:8443", "https://acme.example:8443"],
  ])("%j is used as it is", (url, host, origin) => {
    expect(resolveRelayUrl(url)).toBe(normalizeRelayUrl(url));
    expect(resolveAuthRelayUrl(url)).toBe(normalizeRelayUrl(url));
    expect(relayHostOf(url)).toBe(host);
    expect(relayHttpOrigin(url)).toBe(origin);
  });

  it("falls back for a URL that does not parse", () => {
    expect(resolveRelayUrl("ws://a b")).toBe("ws://a b");
    expect(resolveAuthRelayUrl("ws://a b")).toBe("ws://a b");
    expect(relayHostOf("ws://a b")).toBe("127.0.0.1:3000");
    expect(relayHttpOrigin("ws://a b")).toBe("http://127.0.0.1:3000");
  });
});

describe("relay URLs with the build values a test build may set", () => {
  it("logs in under the auth relay, else the public tenant URL", () => {
    overrides.set("VITE_KAVEL_AUTH_RELAY_URL", "https://auth.example/relay");
    overrides.set("VITE_PUBLIC_TENANT_URL", "public.example:8443");
    expect(resolveAuthRelayUrl("ws://relay:7777")).toBe("wss://auth.example/relay");
    expect(relayHostOf("ws://relay:7777")).toBe("auth.example");
    expect(relayHttpOrigin("ws://relay:7777")).toBe("https://auth.example");
    overrides.set("VITE_KAVEL_AUTH_RELAY_URL", undefined);
    expect(resolveAuthRelayUrl("ws://relay:7777")).toBe("ws://public.example:8443");
    expect(resolveAuthRelayUrl("ws://localhost:3000")).toBe("ws://localhost:3000");
  });

  it("keeps an internal relay when the build has no public relay", () => {
    overrides.set("VITE_TENANT_URL", undefined);
    expect(resolveRelayUrl("ws://relay:7777")).toBe("ws://relay:7777");
  });
});

describe("openRelaySocket", () => {
  it("is the desktop program's chat connection in the desktop build", async () => {
    const bridge = installFakeBridge({ kavel_ws_connect: { ok: null } });
    const socket = openRelaySocket("wss://acme.tavrin.example");
    expect(socket).toBeInstanceOf(ShellWebSocket);
    await vi.waitFor(() => expect(bridge.callsOf("kavel_ws_connect")).toEqual([{ cmd: "kavel_ws_connect", args: { url: "wss://acme.tavrin.example" } }]));
  });

  it("is the browser's WebSocket elsewhere", () => {
    const opened: string[] = [];
    class BrowserSocket {
      constructor(url: string) {
        opened.push(url);
      }
    }
    vi.stubGlobal("WebSocket", BrowserSocket);
    try {
      expect(openRelaySocket("ws://127.0.0.1:3000")).toBeInstanceOf(BrowserSocket);
      expect(opened).toEqual(["ws://127.0.0.1:3000"]);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
