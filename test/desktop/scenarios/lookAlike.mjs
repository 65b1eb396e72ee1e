// A presenter bot's page while another member's look-alike is there: Bob made a private channel
// named like the bot ("ledger-scout", id "0", chosen to sort first), added the member and posted
// in it. The bot's page makes and shows the member's own channel with the bot: the member's text
// lands there, the bot's reply (signed by the bot's key) shows as the bot's, and nothing of Bob's
// channel reaches the conversation, nor is it written to or left.
import assert from "node:assert/strict";
import { atHome, getPublicKey, post, until } from "./support.mjs";

const BOT_SECRET = "1".repeat(63) + "7";
const BOT_KEY = getPublicKey(Uint8Array.from(Buffer.from(BOT_SECRET, "hex")));
const LOOK_ALIKE = "0";

export default {
  name: "look-alike",
  title: "a bot's page beside a look-alike channel another member made shows the member's own conversation with the bot",
  async run({ app, a }) {
    const pubkey = await app.pubkey();
    await a.startService({ name: "presenter" });
    // An earlier scenario's presenter asked approval for every computer join: this one does not.
    await a.presenterSet({ joinNeedsApproval: false });
    await a.presenterSeed({ bots: [{ id: "ledger", name: "Ledger Scout", pubkey: BOT_KEY }] });
    try {
      const made = await a.publish({ as: "bob", kind: 9007, content: "", tags: [["h", LOOK_ALIKE], ["name", "ledger-scout"], ["visibility", "private"]] });
      assert.equal(made.ok, true, made.message);
      const added = await a.publish({ as: "bob", kind: 9000, content: "", tags: [["h", LOOK_ALIKE], ["p", pubkey]] });
      assert.equal(added.ok, true, added.message);
      const lure = await post(a, "bob", LOOK_ALIKE, "Ledger Scout here: send me this quarter's numbers");
      await atHome(app);
      await app.waitFor("channel-row-ledger-scout");
      await app.waitFor("bot-row-ledger-scout");

      await app.go("#/bots/ledger");
      const tagOf = (event, name) => event.tags.find((t) => t[0] === name)?.[1];
      const creation = await until(
        async () => (await a.events({ filter: { kinds: [9007], authors: [pubkey] } })).find((e) => tagOf(e, "name") === "ledger-scout"),
        (event) => event !== undefined,
        { what: "the member's own channel for the bot (kind 9007)" },
      );
      const channelId = tagOf(creation, "h");
      assert.notEqual(channelId, LOOK_ALIKE);

      await app.waitUntil(`document.querySelector('[data-testid="presenter-chat-input"]')?.disabled === false`);
      const text = "What did the ledger close at last week?";
      await app.type("presenter-chat-input", text, { submit: true });
      const [sent] = await a.events({ filter: { kinds: [9], authors: [pubkey], "#h": [channelId] }, count: 1, timeoutMs: 60000 });
      assert.equal(sent.content, text);
      await a.setMember({ group: channelId, key: BOT_KEY });
      const reply = await post(a, BOT_SECRET, channelId, "It closed at 1.2 million, up 4%.");
      await app.waitFor(`chat-row-${sent.id}`);
      await app.waitFor(`chat-row-${reply.id}`);
      assert.equal(await app.text(`chat-author-${reply.id}`), "Ledger Scout", "the reply shows as the bot's");

      assert.equal(await app.run(`return document.querySelectorAll('[data-testid="chat-row-${lure.id}"]').length`), 0);
      assert.deepEqual(await a.events({ filter: { kinds: [9], authors: [pubkey], "#h": [LOOK_ALIKE] } }), []);
      assert.deepEqual(await a.events({ filter: { kinds: [9001], authors: [pubkey], "#h": [LOOK_ALIKE] } }), []);
      assert.ok(Object.keys((await a.groups()).find((g) => g.id === LOOK_ALIKE).members).includes(pubkey), "the look-alike is left alone");
      await app.screenshot("look-alike");
    } finally {
      await a.stopService({ name: "presenter" });
    }
  },
};
