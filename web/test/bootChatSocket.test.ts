import { describe, expect, test } from "vitest";
import { buildEnv } from "../vite.config";
import { defaultChatSocket, eventChecksModuleUrl } from "../scripts/boot-chat-socket.mjs";
import { hostOfTenantUrl, makeCommunityHost } from "../src/platform/communities";
import { resolveServiceConfig } from "../src/platform/serviceConfig";
import { resolveAuthRelayUrl, resolveRelayUrl } from "../src/chat/relayUrls";

// The boot script opens, on a first start, the socket the page itself would open: anything else is
// dropped by the page and costs a connection for nothing.
describe("the boot script's first-start chat socket", () => {
  test("is the one the page's relay client opens on a device where nothing is stored", () => {
    const config = resolveServiceConfig();
    expect(defaultChatSocket({ tenantUrl: buildEnv.VITE_TENANT_URL, tenantHost: buildEnv.VITE_TENANT_HOST })).toEqual({
      url: resolveRelayUrl(config.tenantUrl),
      relay: resolveAuthRelayUrl(config.tenantUrl),
    });
  });

  test.each(["ws://127.0.0.1:3000", "wss://Tavrin.Chat/relay", "ws://localhost:7000/x", "https://host.example:8443", "ws://[::1]:3000", "wss://a.tavrin.chat"])(
    "follows the default community's rule for a build relay URL %s",
    (tenantUrl) => {
      const community = makeCommunityHost({ slug: "x", host: hostOfTenantUrl(tenantUrl) });
      expect(defaultChatSocket({ tenantUrl, tenantHost: "tavrin.chat" })).toEqual({ url: community.tenantUrl, relay: community.tenantUrl });
    },
  );

  test("a relay on an internal host logs in under another URL: the boot script opens it but leaves the login to the page", () => {
    expect(defaultChatSocket({ tenantUrl: "ws://relay:7777", tenantHost: "" })).toEqual({ url: "ws://relay:7777", relay: "" });
    expect(defaultChatSocket({ tenantUrl: "", tenantHost: "" })).toBeNull();
    expect(defaultChatSocket({ tenantUrl: "", tenantHost: "Tavrin.Chat" })).toEqual({ url: "wss://tavrin.chat", relay: "wss://tavrin.chat" });
  });
});

describe("the boot script's early fetch of the event checks' module", () => {
  test("is of the build's file of the module the page checks events with, under the page's base", () => {
    const bundle = {
      "assets/index-a1.js": { type: "chunk", fileName: "assets/index-a1.js" },
      "assets/logo-b2.wasm": { type: "asset", fileName: "assets/logo-b2.wasm", names: ["logo.wasm"], originalFileNames: ["src/logo.wasm"] },
      "assets/secp256k1-c3.wasm": { type: "asset", fileName: "assets/secp256k1-c3.wasm", names: ["secp256k1.wasm"], originalFileNames: ["node_modules/nostr-wasm/public/out/secp256k1.wasm"] },
    };
    expect(eventChecksModuleUrl(bundle, "/")).toBe("/assets/secp256k1-c3.wasm");
    expect(eventChecksModuleUrl(bundle, "/app/")).toBe("/app/assets/secp256k1-c3.wasm");
    expect(eventChecksModuleUrl({ "assets/index-a1.js": bundle["assets/index-a1.js"] })).toBeNull();
    expect(eventChecksModuleUrl(undefined)).toBeNull();
  });
});
