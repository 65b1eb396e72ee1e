// A test-only page that puts the platform layer within reach of browser tests. It is built by the
// tests themselves and is never part of the shipped page.
import * as platform from "../../src/platform";
import { mountRouterProbe } from "./routerProbe";

declare global {
  interface Window {
    platform: typeof platform;
    mountRouterProbe: typeof mountRouterProbe;
    platformReady: true;
  }
}

window.platform = platform;
window.mountRouterProbe = mountRouterProbe;
window.platformReady = true;
