// (d) A teammate of the roster: the teammate entry ("tenant-member-" and the key, what the member
// pickers hand the shell) resolves to a new direct channel (kind 41010 to the relay), which then
// stands among the sidebar's people, and a message goes there. The sidebar lists people from
// their direct channels only, so the entry is opened through its route.
import assert from "node:assert/strict";
import { atHome, until } from "./support.mjs";

export default {
  name: "teammate",
  title: "a roster member's teammate entry: a new direct channel (kind 41010) among the people, a message sent there",
  async run({ app, a }) {
    const pubkey = await app.pubkey();
    const dave = (await a.directory()).members.find((m) => m.displayName === "Dave Ross");
    assert.ok(dave, "the join scenario put Dave Ross in the roster");
    await atHome(app);
    await app.go(`#/channels/tenant-member-${dave.pubkey}`);
    const [request] = await a.frames({ dir: "in", kind: 41010, pubkey, count: 1, timeoutMs: 60000 });
    assert.deepEqual(JSON.parse(request.text)[1].tags.filter(([name]) => name === "p"), [["p", dave.pubkey]]);
    const hash = await until(() => app.run(`return window.location.hash;`), (h) => /^#\/channels\/[0-9a-f-]{36}$/.test(h), { what: "the direct channel's route" });
    const channelId = decodeURIComponent(hash.slice("#/channels/".length));
    const group = (await a.groups()).find((g) => g.id === channelId);
    assert.equal(group?.channelType, "dm");
    assert.deepEqual(Object.keys(group.members).sort(), [dave.pubkey, pubkey].sort());
    await app.waitFor("person-row-dave-ross");

    await app.type("channel-composer-input", "Hi Dave, got a minute?", { submit: true });
    const [sent] = await a.events({ filter: { kinds: [9], authors: [pubkey], "#h": [channelId] }, count: 1, timeoutMs: 60000 });
    assert.equal(sent.content, "Hi Dave, got a minute?");
    await app.waitFor(`chat-row-${sent.id}`);
    await app.screenshot("teammate");
  },
};
