// Inviting someone new from the new-message screen, as an admin: an address typed in "To:" that
// no teammate has offers "Invite new user"; the dialog's invite is made by the community's
// directory, its code is shown, and "Copy link" puts the join link on the desktop's clipboard,
// where a paste into the message field finds it.
import assert from "node:assert/strict";
import { atHome, withRole } from "./support.mjs";

const EMAIL = "erin.hale@example.com";

export default {
  name: "invite",
  title: "the invite dialog from the new-message screen: the directory's code shown, its join link copied to the clipboard",
  // The system clipboard the copy goes to is the desktop's; the paste reads it back.
  runtimes: ["desktop"],
  async run({ app, a }) {
    await withRole(app, a, "admin", async () => {
      await atHome(app);
      await app.click("dm-list-add");
      await app.waitFor("new-message-screen");
      await app.type("new-dm-to", EMAIL);
      await app.waitFor("new-dm-invite");
      await app.click("new-dm-invite");
      await app.waitFor("invite-new-user-modal");
      assert.equal(await app.run(`return document.querySelector('[data-testid="invite-new-user-email"]').value;`), EMAIL);
      await app.type("invite-new-user-first-name", "Erin");
      await app.type("invite-new-user-last-name", "Hale");
      await app.click("invite-new-user-submit");

      await app.waitFor("invite-new-user-code");
      const code = (await app.text("invite-new-user-code")).trim();
      const made = (await a.directory()).invites.find((i) => i.email === EMAIL);
      assert.ok(made, "the directory holds the invite");
      assert.equal(made.code, code, "the code shown is the directory's");
      assert.equal(made.redeemedAt, null);

      await app.click("invite-new-user-copy-link");
      await app.waitUntil(`document.querySelector('[data-testid="invite-new-user-copy-link"]')?.textContent === "Copied"`);
      await app.screenshot("invite");
      await app.click("invite-new-user-done");
      await app.waitGone("invite-new-user-modal");

      await app.run(`const field = document.querySelector('[data-testid="new-dm-message"]'); field.value = ""; field.focus();`);
      await app.press("Control+v");
      const pasted = await app.waitUntil(`document.querySelector('[data-testid="new-dm-message"]')?.value || null`);
      assert.equal(pasted, `https://tavrin.test/join?${new URLSearchParams({ code, host: "tavrin.test" })}`);
    });
  },
};
