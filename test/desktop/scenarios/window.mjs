// The window stays the app's. A link in a message that the member clicks goes to the system's
// handler of web addresses, and the window stays where it was; the local desk's frame (another
// origin) that moves the window by script, with no click, is refused and the app stays on its
// route.
import assert from "node:assert/strict";
import { atHome, post, until } from "./support.mjs";

const VIEWER_PORT = 6080;
const HARNESS_PORT = 8799;

export default {
  name: "window",
  title: "a link clicked in a message opens in the system's handler; a desk frame that moves the window by script is refused",
  // The system's handler and the desk's fixed ports are the desktop program's.
  runtimes: ["desktop"],
  async run({ app, a, opened }) {
    assert.ok(opened, "the desktop suite records what the system is handed");
    await a.makeGroup({ id: "links", name: "links", owner: "bob", members: ["carol"] });
    const link = "https://example.test/agenda?from=links";
    const message = await post(a, "bob", "links", `The agenda: ${link}`);
    await atHome(app);
    await app.click("channel-row-links");
    await app.waitFor(`chat-row-${message.id}`);
    const inChannel = await app.run(`return location.href;`);
    await app.click("chat-link");
    await until(() => opened.list(), (urls) => urls.includes(link), { what: "the clicked link at the system's handler" });
    assert.equal(await app.run(`return location.href;`), inChannel);

    await a.startLocalViewer({ port: VIEWER_PORT });
    await a.startLocalHarness({ port: HARNESS_PORT });
    await a.viewerSet({ local: true, mode: "move-window" });
    await app.go("#/channels/zezi-voz");
    await app.run(`window.__deskTries = [];
      window.addEventListener("message", (e) => { if (e.data && e.data.source === "test-desk") window.__deskTries.push(e.data); });`);
    const atAgent = await app.run(`return location.href;`);
    await app.waitFor("desk-computer-toggle");
    await app.click("desk-computer-toggle");
    await app.waitUntil(`document.querySelector('[data-testid="computer-panel"]')?.dataset.expanded === "true"`);
    await app.click("computer-desk-source-local");
    await app.waitFor("computer-desktop-viewer");
    const tried = await app.waitUntil(`window.__deskTries[0]`);
    assert.deepEqual(tried, { source: "test-desk", refused: "SecurityError" });
    assert.equal(await app.run(`return location.href;`), atAgent);
    assert.equal((await opened.list()).filter((url) => url.includes("desk-elsewhere")).length, 0);
    await app.screenshot("window");

    // Leave the desk as the scenarios after this one expect: its viewer posting, on the pool.
    await a.viewerSet({ local: true, mode: "connected" });
    await app.click("desk-computer-toggle");
    await app.go("#/settings?section=compute");
    await app.click("settings-desk-source-host-pool");
    await atHome(app);
  },
};
