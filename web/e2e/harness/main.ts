// A test-only page that puts the platform layer within reach of browser tests. It is built by the
// tests themselves and is never part of the shipped page.
import * as platform from "../../src/platform";

declare global {
  interface Window {
    platform: typeof platform;
    platformReady: true;
  }
}

window.platform = platform;
window.platformReady = true;
