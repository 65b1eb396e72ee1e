// A bot made on the presenter from the new-bot screen, then talked to on its page: the presenter
// makes it, its page opens with its profile editor, and a message typed there goes to the bot's
// own private channel on the relay (made for it, kind 9007), signed.
import assert from "node:assert/strict";
import { atHome, until, verifyEvent } from "./support.mjs";

export default {
  name: "presenter-bot",
  title: "a presenter bot: made from the new-bot screen, its page opened, a typed message lands in its bot channel",
  async run({ app, a }) {
    await a.startService({ name: "presenter" });
    try {
      const pubkey = await app.pubkey();
      await atHome(app);
      await app.click("bot-list-add");
      await app.waitFor("new-bot-screen");
      await app.type("new-bot-to", "Quill", { submit: true });
      const [made] = await a.presenterRequests({ route: "POST /api/bots", count: 1, timeoutMs: 60000 });
      assert.equal(made.body.name, "Quill");
      await until(() => app.run(`return window.location.hash;`), (h) => h === "#/bots/quill", { what: "the new bot's page" });
      await app.waitFor("bot-profile-panel");
      await app.press("Escape");
      await app.waitGone("bot-profile-panel");

      // The page may send once the presenter answers its health poll.
      await app.waitUntil(`document.querySelector('[data-testid="presenter-chat-input"]')?.disabled === false`);
      const text = "Draft the launch note, please";
      await app.type("presenter-chat-input", text, { submit: true });
      const created = await until(
        async () => (await a.frames({ dir: "in", kind: 9007, pubkey })).map((f) => JSON.parse(f.text)[1]).find((e) => e.tags.some(([n, v]) => n === "name" && v === "quill")),
        (event) => event !== undefined,
        { what: "the bot's channel (kind 9007)" },
      );
      const channelId = created.tags.find(([n]) => n === "h")[1];
      const [sent] = await a.events({ filter: { kinds: [9], authors: [pubkey], "#h": [channelId] }, count: 1, timeoutMs: 60000 });
      assert.equal(sent.content, text);
      assert.equal(verifyEvent(sent), true);
      await app.waitFor(`chat-row-${sent.id}`);
      await app.screenshot("presenter-bot");
    } finally {
      await a.stopService({ name: "presenter" });
    }
  },
};
