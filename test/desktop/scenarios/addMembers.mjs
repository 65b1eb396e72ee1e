// Add members from a channel's header: in the channel the member made (create-channel, with Bob
// in it) the dialog offers only who is not in yet; Carol chosen goes to the relay as a put-user
// (kind 9000) signed by the member, the group then holds her, and the header lists her.
import assert from "node:assert/strict";
import { atHome, until, verifyEvent } from "./support.mjs";

const NAME = "launch-room";

export default {
  name: "add-members",
  title: "add members from a channel's header: only those not in offered, the invitee put in (9000), the relay's group holding her",
  async run({ app, a }) {
    const pubkey = await app.pubkey();
    const { members } = await a.directory();
    const [bob, carol] = ["Bob Stone", "Carol Lin"].map((name) => members.find((m) => m.displayName === name));
    assert.ok(bob && carol, "the join scenario put Bob and Carol in the roster");
    const channelId = (await a.groups()).find((g) => g.name === NAME)?.id;
    assert.ok(channelId, "the create-channel scenario made the channel");
    const putsBefore = (await a.frames({ dir: "in", kind: 9000, pubkey })).length;

    await atHome(app);
    await app.click(`channel-row-${NAME}`);
    await app.waitFor("chat-header-add-members");
    await app.click("chat-header-add-members");
    await app.waitFor("add-members-dialog");
    // Bob is in already: not offered.
    await app.waitFor("add-members-invite-carol-lin");
    assert.equal(await app.run(`return document.querySelector('[data-testid="add-members-invite-bob-stone"]') === null;`), true);
    await app.type("add-members-invite-search", "carol");
    await app.click("add-members-invite-carol-lin");
    assert.equal(await app.text("add-members-submit"), "Add 1");
    await app.screenshot("add-members");
    await app.click("add-members-submit");

    const tagged = (event, name, value) => event.tags.some(([n, v]) => n === name && v === value);
    const put = await until(
      async () =>
        (await a.frames({ dir: "in", kind: 9000, pubkey }))
          .slice(putsBefore)
          .map((f) => JSON.parse(f.text)[1])
          .find((e) => tagged(e, "h", channelId) && tagged(e, "p", carol.pubkey)),
      (event) => event !== undefined,
      { what: "Carol put in the channel (kind 9000)" },
    );
    assert.equal(verifyEvent(put), true);
    assert.equal(put.pubkey, pubkey);
    await until(async () => (await a.groups()).find((g) => g.id === channelId), (g) => g?.members?.[carol.pubkey] !== undefined, { what: "Carol in the relay's group" });
    await app.waitGone("add-members-dialog");

    // The header's member list follows the relay's group: Carol now, Dave (never asked) not.
    await app.click("chat-header-members");
    await app.waitUntil(`document.querySelector('[data-testid="chat-header-members-popover"]')?.textContent.includes("Carol Lin")`);
    assert.equal((await app.text("chat-header-members-popover")).includes("Dave Ross"), false);
    await app.press("Escape");
  },
};
