// A test-only page that puts the platform layer within reach of browser tests. It is built by the
// tests themselves and is never part of the shipped page.
import * as platform from "../../src/platform";
import * as relayUrls from "../../src/chat/relayUrls";
import { mountRouterProbe } from "./routerProbe";

declare global {
  interface Window {
    platform: typeof platform;
    relayUrls: typeof relayUrls;
    mountRouterProbe: typeof mountRouterProbe;
    platformReady: true;
  }
}

window.platform = platform;
window.relayUrls = relayUrls;
window.mountRouterProbe = mountRouterProbe;
window.platformReady = true;
