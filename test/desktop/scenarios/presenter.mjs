// (g) A presenter bot: the stand-in's bot is in the sidebar; on its page the presenter's stream
// runs (in the desktop program through the native stream, with no page origin on its request); a
// "bot" event cut across two writes renames the row, a join answered 202 with an approval marks
// the bot as needing attention, and leaving the page closes the stream at the presenter.
import assert from "node:assert/strict";
import { atHome, until } from "./support.mjs";

export default {
  name: "presenter",
  title: "a presenter bot: in the sidebar, its stream renames it, a join that needs approval marks it, leaving closes the stream",
  async run({ app, a }) {
    await a.startService({ name: "presenter" });
    await a.presenterSet({ joinNeedsApproval: true });
    try {
      await atHome(app);
      await app.waitFor("bot-row-scout");
      await app.go("#/bots/scout");
      await a.presenterStreams({ open: 1, timeoutMs: 60000 });
      const [stream] = await a.presenterRequests({ route: "GET /api/events", count: 1 });
      if (app.runtime === "desktop") assert.equal(stream.headers.origin, undefined, "the desktop program streams natively");
      else assert.ok(stream.headers.origin, "the browser streams with its own fetch");

      const event = { kind: "bot", bot: { id: "scout", name: "Scout Prime", title: "Research agent" } };
      const framed = `data: ${JSON.stringify(event)}\n\n`;
      const pushed = await a.presenterPush({ event, split: [Math.floor(framed.length / 2)] });
      assert.deepEqual(pushed, { streams: 1, writes: 2 });
      await app.waitFor("bot-row-scout-prime");
      await app.waitGone("bot-row-scout");

      const [join] = await a.presenterRequests({ route: "POST /api/bots/:bot/computer/join", count: 1, timeoutMs: 60000 });
      assert.equal(join.headers["x-community-host"], a.host);
      assert.equal(join.body.memberPubkey, await app.pubkey());
      await until(() => app.text("bot-state-scout"), (text) => text === "Needs attention", { what: "the bot marked as needing attention" });
      await app.screenshot("presenter");

      await app.go("#/");
      await a.presenterStreams({ open: 0, timeoutMs: 60000 });
    } finally {
      await a.stopService({ name: "presenter" });
    }
  },
};
