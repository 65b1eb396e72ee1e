// Deny on a presenter bot's page: opening Wren's page joins its desk, naming the member's key,
// and the presenter asks for the member's approval first. Deny sends the decision for that
// approval, the card goes, and nothing is granted: the presenter holds the approval as denied, and
// the next join (the page opened again) carries neither a grant nor the denied approval, so the
// presenter asks again, and that is denied too.
import assert from "node:assert/strict";
import { atHome, until } from "./support.mjs";

const JOIN = "POST /api/bots/:bot/computer/join";
const DECIDE = "POST /api/bots/:bot/approvals/:approval/decide";

export default {
  name: "approval-deny",
  title: "a bot's approval denied on its page: the decision reaches the presenter, the card goes, nothing is granted",
  async run({ app, a }) {
    await a.startService({ name: "presenter" });
    await a.presenterSeed({ bots: [{ id: "wren", name: "Wren" }] });
    await a.presenterSet({ joinNeedsApproval: true });
    try {
      const member = await app.pubkey();
      await atHome(app);
      await app.waitFor("bot-row-wren");
      const since = Date.now();
      const wrens = async () => (await a.presenter()).approvals.filter((ap) => ap.botId === "wren");

      await app.go("#/bots/wren");
      await until(() => app.text("presenter-chat-title"), (t) => t === "Wren", { what: "Wren's page" });
      const [asked] = await a.presenterRequests({ route: JOIN, since, count: 1, timeoutMs: 60000 });
      assert.equal(asked.params.bot, "wren");
      assert.equal(asked.body.memberPubkey, member);
      await app.waitFor("agent-approval-card");
      const [approval] = await wrens();

      await app.click("agent-approval-deny");
      const [decision] = await a.presenterRequests({ route: DECIDE, since, count: 1, timeoutMs: 60000 });
      assert.deepEqual(
        { bot: decision.params.bot, approval: decision.params.approval, body: decision.body, community: decision.headers["x-community-host"] },
        { bot: "wren", approval: approval.id, body: { decision: "deny" }, community: a.host },
      );
      await app.waitGone("agent-approval-card");
      assert.deepEqual((await wrens()).map((ap) => ap.status), ["denied"]);

      // Opened again: the second join is the page's own, with nothing granted and no approval.
      await atHome(app);
      await app.go("#/bots/wren");
      const joins = await a.presenterRequests({ route: JOIN, since, count: 2, timeoutMs: 60000 });
      assert.equal(joins[1].body.knownGrant, false);
      assert.equal(joins[1].body.approvalId, undefined);
      await app.waitFor("agent-approval-card");
      await app.click("agent-approval-deny");
      await a.presenterRequests({ route: DECIDE, since, count: 2, timeoutMs: 60000 });
      await app.waitGone("agent-approval-card");
      assert.deepEqual((await wrens()).map((ap) => ap.status), ["denied", "denied"]);
      await app.screenshot("approval-deny");
    } finally {
      await a.presenterSet({ joinNeedsApproval: false });
      await a.stopService({ name: "presenter" });
    }
  },
};
