// (b) Not yet a member: the join dialog stands over the shell; an invite code of the community
// (seeded) redeems, and the workspace opens.
import assert from "node:assert/strict";

export const INVITE_CODE = "WELCOME1";

export default {
  name: "join",
  title: "not a member: the join dialog, an invite code, then the workspace",
  async run({ app, a }) {
    const pubkey = await app.pubkey();
    // Teammates in the roster already, for the scenarios after this one.
    await a.directorySeed({
      members: [
        { pubkey: "bob", displayName: "Bob Stone", appRole: "admin" },
        { pubkey: "carol", displayName: "Carol Lin", appRole: "sales" },
        { pubkey: "dave", displayName: "Dave Ross", appRole: "support" },
      ],
      invites: [{ email: "newcomer@example.com", appRole: "sales", code: INVITE_CODE, expiresAt: new Date(Date.now() + 86_400_000).toISOString() }],
    });
    await app.go("#/");
    await app.waitFor("community-onboarding");
    // Not a member: the dialog cannot be dismissed.
    assert.equal(await app.run(`return document.querySelectorAll('[data-testid="onboarding-dismiss"]').length`), 0);
    await app.type("onboarding-community-host", "tavrin.test");
    await app.type("onboarding-invite-code", INVITE_CODE.toLowerCase());
    await app.click("onboarding-submit");
    await app.waitGone("community-onboarding");
    await app.waitGone("membership-gate-loading");
    await app.waitFor("inbox-feed");
    const member = (await a.directory()).members.find((m) => m.pubkey === pubkey);
    assert.equal(member?.appStatus, "active");
    assert.equal(member?.appRole, "sales");
    assert.equal((await a.directory()).invites.find((i) => i.code === INVITE_CODE)?.redeemedAt !== null, true);
    await app.screenshot("join");
  },
};
