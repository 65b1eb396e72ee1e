// The harness's bot waiting for the member while the window is in the background raises one native
// "… needs you" notification: the window is minimised with its own button, the harness answers
// with its bot unread, and the desktop's notification daemon records the notification once.
import assert from "node:assert/strict";
import { atHome, until } from "./support.mjs";

export default {
  name: "needs-you",
  title: "the harness's unread bot raises one native \"needs you\" notification while the window is minimised",
  // A minimised window and the native notification daemon are the program's.
  runtimes: ["desktop"],
  async run({ app, a, notifications }) {
    assert.ok(notifications, "needs the desktop's notification daemon");
    assert.ok(app.showWindow, "needs a driver that brings the window back");
    await a.startService({ name: "harness" });
    await a.harnessSeed({ bots: [{ id: "ostra", name: "Ostra", title: "Community agent", unread: true }] });
    await atHome(app);
    const before = (await notifications.list()).length;

    // Pressed from the page: the driver's own click answers only once the page has drawn after
    // the press, and a window the press has minimised may not draw again, so on a busy machine the
    // click never answered.
    await app.waitFor("window-minimize");
    await app.run(`document.querySelector('[data-testid="window-minimize"]').click();`);
    await app.waitUntil(`document.visibilityState === "hidden"`);
    // The built-in agent's session turns the harness on; it answers with its bot unread.
    await app.go("#/channels/zezi-voz");
    await a.harnessRequests({ route: "GET /api/bots", count: 1, timeoutMs: 60000 });
    const shown = await until(
      async () => (await notifications.list()).slice(before).filter((n) => n.title === "Ostra needs you"),
      (list) => list.length > 0,
      { what: "the needs-you notification" },
    );
    assert.equal(shown[0].body, "Ostra is waiting for your input.");

    await app.showWindow();
    await app.waitUntil(`document.visibilityState === "visible"`);
    await app.waitFor("presenter-chat");
    await app.waitGone("presenter-chat-loading");
    // The harness's next answer (the page asks again once it is in front; the bot still unread)
    // tells nothing more.
    await a.harnessRequests({ route: "GET /api/bots", count: 2, timeoutMs: 60000 });
    assert.equal((await notifications.list()).slice(before).filter((n) => n.title === "Ostra needs you").length, 1);
    await app.screenshot("needs-you");
    await a.stopService({ name: "harness" });
    await atHome(app);
  },
};
