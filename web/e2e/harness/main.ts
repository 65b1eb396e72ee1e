// A test-only page that puts the platform layer, the chat client and the chat media within reach of
// browser tests. It is built by the tests themselves and is never part of the shipped page.
import "./harness.css";
import * as platform from "../../src/platform";
import * as relayUrls from "../../src/chat/relayUrls";
import * as relayClient from "../../src/chat/relayClient";
import * as eventVerifier from "../../src/chat/eventVerifier";
import * as verifierPool from "../../src/chat/verifierPool";
import * as chatMedia from "../../src/chat/media";
import { verifyEvent as verifyEventInWasm } from "nostr-tools/wasm";
import * as directory from "../../src/directory/client";
import { mountRouterProbe } from "./routerProbe";
import { startChatProbe, type ChatProbe } from "./chatProbe";
import { mountAppearance, mountPlugins } from "./pluginsProbe";
import { mountMediaProbe } from "./mediaProbe";
import { mountPairingPanel, pairingQrPixels } from "./pairingProbe";
import { mountUpdatesPanel, mountWindowChrome } from "./chromeProbe";
import * as ticketsProbe from "./ticketsProbe";
import "./settingsPanelsProbe";
import "./composerProbe";

// The WebAssembly backend's check as it stands, for measuring the client against it.
const chat = { ...relayClient, ...eventVerifier, verifyEventInWasm, ...verifierPool };

declare global {
  interface Window {
    platform: typeof platform;
    relayUrls: typeof relayUrls;
    chat: typeof chat;
    directory: typeof directory;
    chatMedia: typeof chatMedia;
    mountRouterProbe: typeof mountRouterProbe;
    mountPlugins: typeof mountPlugins;
    mountAppearance: typeof mountAppearance;
    mountMediaProbe: typeof mountMediaProbe;
    startChatProbe: typeof startChatProbe;
    chatProbe?: ChatProbe;
    mountPairingPanel: typeof mountPairingPanel;
    pairingQrPixels: typeof pairingQrPixels;
    mountWindowChrome: typeof mountWindowChrome;
    mountUpdatesPanel: typeof mountUpdatesPanel;
    tickets: typeof ticketsProbe;
    platformReady: true;
  }
}

window.platform = platform;
window.relayUrls = relayUrls;
window.chat = chat;
window.directory = directory;
window.chatMedia = chatMedia;
window.mountRouterProbe = mountRouterProbe;
window.mountPlugins = mountPlugins;
window.mountAppearance = mountAppearance;
window.mountMediaProbe = mountMediaProbe;
window.startChatProbe = (url) => (window.chatProbe = startChatProbe(url));
window.mountPairingPanel = mountPairingPanel;
window.pairingQrPixels = pairingQrPixels;
window.mountWindowChrome = mountWindowChrome;
window.mountUpdatesPanel = mountUpdatesPanel;
window.tickets = ticketsProbe;
window.platformReady = true;
