// The bot data-access dialog, from the built-in agent's profile: a member who is no admin reads the
// bot's grants from the directory, view only; an admin's toggle is saved by the directory under
// the admin's key and is what the dialog shows when opened again.
import assert from "node:assert/strict";
import { atHome, until, withRole } from "./support.mjs";

const BOT = "zezi-voz";
const SAVE = "PUT /brain/access-matrix/bots/:botId";
const CELL = `bot-data-access-matrix-${BOT}-dms`;
const cell = `document.querySelector('[data-testid="${CELL}"]')`;

async function openDialog(app) {
  await atHome(app);
  await app.go("#/bots/ostra");
  await app.click("presenter-chat-title");
  await app.waitFor("bot-profile-panel");
  await app.click("bot-profile-data-access");
  await app.waitFor("bot-data-access-modal");
  await app.waitFor(CELL);
}

async function closeDialog(app) {
  await app.click("bot-data-access-close");
  await app.waitGone("bot-data-access-modal");
  await app.press("Escape");
  await app.waitGone("bot-profile-panel");
}

export default {
  name: "data-access",
  title: "the bot data-access dialog: view only for a member, an admin's toggle saved by the directory and shown again",
  async run({ app, a }) {
    const pubkey = await app.pubkey();
    await openDialog(app);
    await app.waitFor("bot-data-access-readonly");
    assert.equal(await app.run(`return ${cell}.disabled;`), true);
    await closeDialog(app);

    await withRole(app, a, "admin", async () => {
      await openDialog(app);
      assert.equal(await app.run(`return document.querySelector('[data-testid="bot-data-access-readonly"]') === null && !${cell}.disabled;`), true);
      const before = await app.run(`return ${cell}.checked;`);
      const saves = (await a.directoryRequests({ route: SAVE })).length;
      await app.click(CELL);
      const [put] = (await a.directoryRequests({ route: SAVE, count: saves + 1, timeoutMs: 60000 })).slice(-1);
      assert.equal(put.params.botId, BOT);
      assert.equal(put.headers["x-platform-pubkey"], pubkey);
      assert.equal(JSON.parse(put.body).grants.dms, !before);
      await until(() => app.run(`return ${cell}.checked;`), (c) => c === !before, { what: "the toggle shown" });
      await app.screenshot("data-access");
      await closeDialog(app);

      // A fresh page asks the directory again.
      await app.reload();
      await openDialog(app);
      assert.equal(await app.run(`return ${cell}.checked;`), !before, "the saved grant, read again");
      // The grant as it was, for what runs next.
      await app.click(CELL);
      await a.directoryRequests({ route: SAVE, count: saves + 2, timeoutMs: 60000 });
      await closeDialog(app);
    });
  },
};
