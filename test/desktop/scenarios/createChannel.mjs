// A private channel from Ctrl+Shift+N: a name, "private", a teammate invited; the relay is asked
// to create the group (kind 9007) and then to put the teammate in (kind 9000), and the app opens
// the new channel's route.
import assert from "node:assert/strict";
import { atHome, until } from "./support.mjs";

const NAME = "launch-room";

export default {
  name: "create-channel",
  title: "Ctrl+Shift+N: a private channel with an invitee, created (9007), the invitee put in (9000), its route opened",
  async run({ app, a }) {
    const pubkey = await app.pubkey();
    const bob = (await a.directory()).members.find((m) => m.displayName === "Bob Stone");
    assert.ok(bob, "the join scenario put Bob Stone in the roster");
    await atHome(app);
    await app.press("Control+Shift+n");
    await app.waitFor("create-channel-dialog");
    await app.type("create-channel-name", NAME);
    await app.click("create-channel-visibility-private");
    await app.type("create-channel-invite-search", "bob");
    await app.click("create-channel-invite-bob-stone");
    await app.screenshot("create-channel");
    await app.click("create-channel-submit");

    const created = await until(
      async () => (await a.frames({ dir: "in", kind: 9007, pubkey })).map((f) => JSON.parse(f.text)[1]).find((e) => e.tags.some(([n, v]) => n === "name" && v === NAME)),
      (event) => event !== undefined,
      { what: "the group's creation (kind 9007)" },
    );
    const channelId = created.tags.find(([n]) => n === "h")[1];
    const tagged = (event, name, value) => event.tags.some(([n, v]) => n === name && v === value);
    await until(
      async () => (await a.frames({ dir: "in", kind: 9000, pubkey })).map((f) => JSON.parse(f.text)[1]).find((e) => tagged(e, "h", channelId) && tagged(e, "p", bob.pubkey)),
      (event) => event !== undefined,
      { what: "Bob put in the new group (kind 9000)" },
    );
    const group = await until(async () => (await a.groups()).find((g) => g.id === channelId), (g) => g?.members?.[bob.pubkey] !== undefined, { what: "Bob in the group" });
    assert.equal(group.visibility, "private");
    await app.waitGone("create-channel-dialog");
    await until(() => app.run(`return window.location.hash;`), (h) => h === `#/channels/${encodeURIComponent(channelId)}`, { what: "the new channel's route" });
    await app.waitFor(`channel-row-${NAME}`);
  },
};
