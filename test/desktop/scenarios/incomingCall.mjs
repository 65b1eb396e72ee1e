// An incoming phone call, for a member who added the RingCentral plugin: the directory is polled
// and a call ringing for the member's key shows in the corner with the caller; a call ringing for
// another member never shows, and the member's call goes away once it stops ringing.
import assert from "node:assert/strict";
import { atHome } from "./support.mjs";

const POLL = "GET /plugins/ringcentral/incoming";
const CALLER = "+1 415 555 0142";

export default {
  name: "incoming-call",
  title: "an incoming phone call: the member's ringing call shown with its caller; another member's never; gone when it stops ringing",
  async run({ app, a }) {
    const pubkey = await app.pubkey();
    const bob = (await a.directory()).members.find((m) => m.displayName === "Bob Stone");
    // The plugin as the member's connect leaves it on this device (its authorisation is the
    // provider's page, outside the app).
    const installed = `tavrin-plugins-installed:${a.url}:${pubkey}`;
    await app.run(`localStorage.setItem(args[0], JSON.stringify(["ringcentral"]));`, installed);
    const call = (userPubkey, status) => ({ phoneSystem: { provider: "ringcentral", connected: true }, calls: [{ id: "call-1", userPubkey, from: CALLER, status }] });
    try {
      await a.directorySeed(call(bob.pubkey, "ringing"));
      // The plugin list is read as the page starts.
      await app.reload();
      await atHome(app);
      // Two polls answered with Bob's call: nothing for this member.
      const before = (await a.directoryRequests({ route: POLL })).length;
      await a.directoryRequests({ route: POLL, count: before + 2, timeoutMs: 60000 });
      assert.equal(await app.run(`return document.querySelector('[data-testid="incoming-call-surface"]') === null;`), true);

      await a.directorySeed(call(pubkey, "ringing"));
      await app.waitFor("incoming-call-surface");
      assert.equal(await app.text("incoming-call-from"), CALLER);
      const [poll] = (await a.directoryRequests({ route: POLL })).slice(-1);
      assert.equal(poll.headers["x-platform-pubkey"], pubkey);
      await app.screenshot("incoming-call");

      await a.directorySeed(call(pubkey, "answered"));
      await app.waitGone("incoming-call-surface");
    } finally {
      await a.directorySeed({ phoneSystem: { provider: "ringcentral", connected: false }, calls: [] });
      await app.run(`localStorage.removeItem(args[0]);`, installed);
    }
  },
};
