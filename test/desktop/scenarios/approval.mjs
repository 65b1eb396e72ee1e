// A presenter bot's approval on the right bot's page: the presenter holds Scout's desk join while
// the member opens Rex, so Scout's late answer finds Rex's page on screen. Rex's page shows Rex's
// card only, and Allow there grants Rex; Scout's card waits on Scout's page, where Allow grants
// Scout.
import assert from "node:assert/strict";
import { atHome, until } from "./support.mjs";

const JOIN = "POST /api/bots/:bot/computer/join";
const DECIDE = "POST /api/bots/:bot/approvals/:approval/decide";

export default {
  name: "approval",
  title: "a bot's approval: a late answer stays off another bot's page; Allow on each bot's page grants that bot",
  async run({ app, a }) {
    await a.startService({ name: "presenter" });
    await a.presenterSeed({ bots: [{ id: "scout", name: "Scout" }, { id: "rex", name: "Rex" }] });
    await a.presenterSet({ joinNeedsApproval: true });
    try {
      await atHome(app);
      // The presenter's bots as the page polls them.
      await app.waitFor("bot-row-scout");
      await app.waitFor("bot-row-rex");
      // Only this scenario's requests: the presenter's log keeps those of the scenarios before.
      const since = Date.now();
      const held = await a.presenterScript({ route: JOIN, hold: true, times: 1 });
      await app.go("#/bots/scout");
      const [scoutJoin] = await a.presenterRequests({ route: JOIN, since, count: 1, timeoutMs: 60000 });
      assert.equal(scoutJoin.params.bot, "scout");

      await app.go("#/bots/rex");
      await until(() => app.text("presenter-chat-title"), (t) => t === "Rex", { what: "Rex's page" });
      await until(async () => (await a.presenterRequests({ route: JOIN, since })).map((r) => r.params.bot), (bots) => bots.includes("rex"), { what: "Rex's desk join at the presenter" });
      await app.waitFor("agent-approval-card");
      await a.presenterRelease({ id: held.id });
      // Scout's answer is in: an approval of Scout's, held by the presenter, not on Rex's page.
      await until(() => a.presenter(), (p) => p.approvals.some((ap) => ap.botId === "scout"), { what: "Scout's approval on the presenter" });
      await app.waitUntil(`document.querySelectorAll('[data-testid="agent-approval-card"]').length === 1`);

      await app.click("agent-approval-allow");
      const [rexDecision] = await a.presenterRequests({ route: DECIDE, since, count: 1, timeoutMs: 60000 });
      assert.equal(rexDecision.params.bot, "rex");
      await app.waitGone("agent-approval-card");
      const status = (p, bot) => p.approvals.filter((ap) => ap.botId === bot).map((ap) => ap.status);
      const afterRex = await a.presenter();
      assert.deepEqual(status(afterRex, "rex"), ["allowed"]);
      assert.ok(status(afterRex, "scout").every((s) => s === "pending"), "Scout granted nothing");

      await app.go("#/bots/scout");
      await until(() => app.text("presenter-chat-title"), (t) => t === "Scout", { what: "Scout's page" });
      await app.waitFor("agent-approval-card");
      await app.screenshot("approval");
      await app.click("agent-approval-allow");
      const decisions = await a.presenterRequests({ route: DECIDE, since, count: 2, timeoutMs: 60000 });
      assert.equal(decisions[1].params.bot, "scout");
      await app.waitGone("agent-approval-card");
      assert.ok(status(await a.presenter(), "scout").includes("allowed"));
    } finally {
      await a.presenterSet({ joinNeedsApproval: false });
      await a.stopService({ name: "presenter" });
    }
  },
};
