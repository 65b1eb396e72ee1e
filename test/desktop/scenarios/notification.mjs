// (f) A direct message from another member while the app runs raises one native notification; one
// dated before the connection raises none. The desktop's notification daemon records them.
import assert from "node:assert/strict";
import { atHome, nowSeconds, post, until } from "./support.mjs";

export default {
  name: "notification",
  title: "a DM from another member raises one native notification; one older than the connection none",
  runtimes: ["desktop"],
  async run({ app, a, notifications }) {
    assert.ok(notifications, "needs the desktop's notification daemon");
    const pubkey = await app.pubkey();
    await atHome(app);
    const before = (await notifications.list()).length;
    // Carol opens a direct channel with the member, and writes twice: an old message, then a new one.
    const opened = await a.publish({ as: "carol", kind: 41010, content: "", tags: [["p", pubkey]] });
    const channelId = JSON.parse(opened.message.slice("response:".length)).channel_id;
    await post(a, "carol", channelId, "Notes from last week", { created_at: nowSeconds() - 3600 });
    await app.waitUntil(`document.querySelector('[data-testid^="person-row-"]') !== null`);
    await post(a, "carol", channelId, "Are you free at three?");
    const shown = await until(() => notifications.list(), (list) => list.length > before, { what: "a notification" });
    // Nothing more comes for the old message.
    await new Promise((r) => setTimeout(r, 3000));
    const after = (await notifications.list()).slice(before);
    assert.equal(after.length, 1, JSON.stringify(after));
    assert.match(after[0].body, /Are you free at three\?/);
    assert.ok(!JSON.stringify(shown).includes("Notes from last week"));
    await app.screenshot("notification");
  },
};
