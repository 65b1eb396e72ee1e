// (i) The built-in agent's computer desk on this computer: with the desk source "local" the panel
// shows the desk viewer of the local desk's port (6080, another origin than the app's) beside the
// agent's conversation and talks to the harness on its port (8799, natively in the desktop
// program). The viewer goes live by its own messages; "Take control" hands the member the desk and
// "Hand back" locks it again.
import assert from "node:assert/strict";
import { atHome } from "./support.mjs";

const VIEWER_PORT = 6080;
const HARNESS_PORT = 8799;

const desk = (what) => `document.querySelector('[data-testid="computer-desk-viewer-surface"] [data-desk-stream]')?.dataset.${what}`;

export default {
  name: "desk",
  title: "the built-in agent's local desk: the frame of the desk's port goes live by its messages, take control and hand back",
  // The local desk's ports are this computer's fixed ones: the Chromium run beside a desktop run
  // would take them twice, and the page there reaches the desk's harness without the program.
  runtimes: ["desktop"],
  async run({ app, a }) {
    await a.startLocalViewer({ port: VIEWER_PORT });
    await a.startLocalHarness({ port: HARNESS_PORT });
    await atHome(app);
    await app.go("#/channels/zezi-voz");
    await app.waitFor("desk-computer-toggle");
    await app.click("desk-computer-toggle");
    await app.waitUntil(`document.querySelector('[data-testid="computer-panel"]')?.dataset.expanded === "true"`);
    await app.click("computer-desk-source-local");
    await app.waitUntil(`document.querySelector('[data-testid="computer-panel-subtitle"]')?.textContent === "Local desk · this computer"`);

    await app.waitFor("computer-desktop-viewer");
    const src = await app.run(`return document.querySelector('[data-testid="computer-desktop-viewer"]').getAttribute("src");`);
    assert.equal(src, `http://127.0.0.1:${VIEWER_PORT}/vnc.html?autoconnect=true&reconnect=true&reconnect_delay=2000&resize=scale&path=websockify`);
    const [load] = await a.viewerRequests({ local: true, count: 1 });
    assert.equal(load.query.path, "websockify");
    await app.waitUntil(`${desk("deskStream")} === "live"`);
    assert.equal(await app.text("computer-status-label"), "Desktop live");
    // The desk's harness on its own port answers the panel.
    await a.harnessRequests({ local: true, route: "GET /api/health", count: 1 });

    await app.click("computer-take-control");
    await app.waitUntil(`${desk("deskInteractive")} === "true"`);
    assert.equal(await app.text("computer-control-chip"), "Hand back");
    await app.screenshot("desk");
    await app.click("computer-hand-back");
    await app.waitUntil(`${desk("deskInteractive")} === "false"`);
    assert.equal(await app.text("computer-control-status"), "Bot has the desk. Take control to drive (login, install, etc.).");

    // Leave the panel closed and the desk on the pool, as the scenarios after this one expect.
    await app.click("desk-computer-toggle");
    await app.go("#/settings?section=compute");
    await app.click("settings-desk-source-host-pool");
    await atHome(app);
  },
};
