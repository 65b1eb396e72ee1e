// A direct message from the new-message screen: the sidebar's button, a teammate of the roster
// picked in "To:", a first message; the direct channel with the teammate (found, or opened with
// kind 41010) is the app's route, and the message reaches the relay there, signed.
import assert from "node:assert/strict";
import { atHome, until, verifyEvent } from "./support.mjs";

export default {
  name: "new-message",
  title: "the new-message screen: a roster teammate and a first message give the direct channel's route and the message there, signed",
  async run({ app, a }) {
    const pubkey = await app.pubkey();
    const carol = (await a.directory()).members.find((m) => m.displayName === "Carol Lin");
    assert.ok(carol, "the join scenario put Carol Lin in the roster");
    await atHome(app);
    await app.click("dm-list-add");
    await app.waitFor("new-message-screen");
    await app.type("new-dm-to", "carol");
    await app.click("new-dm-suggest-carol-lin");
    const text = "Hi Carol, do you have the Q3 numbers?";
    await app.type("new-dm-message", text);
    await app.screenshot("new-message");
    await app.click("new-dm-send");

    const hash = await until(() => app.run(`return window.location.hash;`), (h) => /^#\/channels\/[0-9a-f-]{36}$/.test(h), { what: "the direct channel's route" });
    const channelId = decodeURIComponent(hash.slice("#/channels/".length));
    const group = (await a.groups()).find((g) => g.id === channelId);
    assert.equal(group?.channelType, "dm");
    assert.deepEqual(Object.keys(group.members).sort(), [carol.pubkey, pubkey].sort());

    const [sent] = await a.events({ filter: { kinds: [9], authors: [pubkey], "#h": [channelId] }, count: 1, timeoutMs: 60000 });
    assert.equal(sent.content, text);
    assert.equal(verifyEvent(sent), true, `not a valid signed event: ${JSON.stringify(sent)}`);
    await app.waitFor(`chat-row-${sent.id}`);
    await app.waitFor("person-row-carol-lin");
  },
};
