// A test-only page that puts the platform layer and the chat client within reach of browser tests.
// It is built by the tests themselves and is never part of the shipped page.
import * as platform from "../../src/platform";
import * as relayUrls from "../../src/chat/relayUrls";
import * as relayClient from "../../src/chat/relayClient";
import * as eventVerifier from "../../src/chat/eventVerifier";
import { verifyEvent as verifyEventInWasm } from "nostr-tools/wasm";
import * as directory from "../../src/directory/client";
import { mountRouterProbe } from "./routerProbe";
import { startChatProbe, type ChatProbe } from "./chatProbe";

// The WebAssembly backend's check as it stands, for measuring the client against it.
const chat = { ...relayClient, ...eventVerifier, verifyEventInWasm };

declare global {
  interface Window {
    platform: typeof platform;
    relayUrls: typeof relayUrls;
    chat: typeof chat;
    directory: typeof directory;
    mountRouterProbe: typeof mountRouterProbe;
    startChatProbe: typeof startChatProbe;
    chatProbe?: ChatProbe;
    platformReady: true;
  }
}

window.platform = platform;
window.relayUrls = relayUrls;
window.chat = chat;
window.directory = directory;
window.mountRouterProbe = mountRouterProbe;
window.startChatProbe = (url) => (window.chatProbe = startChatProbe(url));
window.platformReady = true;
