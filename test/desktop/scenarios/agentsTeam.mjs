// The agents page (no way in from the rail: its route "#/agents" is opened) with a team template
// of the community's directory applied: the template's slots are seated with the presenter's bots
// of those names, a private group of the chosen name is made on the relay (kind 9007) with each
// bot's key put in (kind 9000), all signed by the member, and the new group's route opens.
import assert from "node:assert/strict";
import { fixtures } from "../../tenant/index.mjs";
import { chatConnected, until } from "./support.mjs";

const GROUP = "research-desk";
const TEMPLATE = { id: "research-pair", name: "Research pair", slots: [{ name: "Scout", role: "Researcher", defaultOwner: true }, { name: "Rex", role: "Writer" }] };
const BOTS = [
  { id: "scout", name: "Scout", pubkey: fixtures.alice.publicKey },
  { id: "rex", name: "Rex", pubkey: fixtures.mallory.publicKey },
];

const tagged = (event, name, value) => event.tags.some(([n, v]) => n === name && v === value);
const sent = async (a, kind, pubkey) => (await a.frames({ dir: "in", kind, pubkey })).map((f) => JSON.parse(f.text)[1]);

export default {
  name: "agents-team",
  title: "the agents page (#/agents): a team template applied seats the presenter's bots in a new private group on the relay",
  async run({ app, a }) {
    const pubkey = await app.pubkey();
    await a.startService({ name: "presenter" });
    await a.presenterSeed({ bots: BOTS });
    await a.directorySeed({ templates: [TEMPLATE] });
    const madeBefore = (await a.presenterRequests({ route: "POST /api/bots" })).length;
    try {
      // The templates as the page loads them.
      await app.go("#/");
      await app.reload();
      await app.waitFor("bot-row-rex");
      await app.go("#/agents");
      await app.waitFor("agent-teams");
      await app.click(`team-card-${TEMPLATE.id}`);
      await app.waitFor("apply-team-template-slots");
      const slots = await app.text("apply-team-template-slots");
      assert.ok(slots.includes("Scout") && slots.includes("Rex") && slots.includes("owns this turn"), slots);
      await app.type("apply-team-channel-name", GROUP);
      await app.screenshot("agents-team");
      // The page refuses to apply a template while the chat is not connected.
      await chatConnected(app);
      await app.click("apply-team-template");

      const created = await until(async () => (await sent(a, 9007, pubkey)).find((e) => tagged(e, "name", GROUP)), (e) => e !== undefined, { what: "the group's creation (kind 9007)" });
      const channelId = created.tags.find(([n]) => n === "h")[1];
      for (const bot of BOTS) {
        await until(async () => (await sent(a, 9000, pubkey)).find((e) => tagged(e, "h", channelId) && tagged(e, "p", bot.pubkey)), (e) => e !== undefined, { what: `${bot.name} put in the group (kind 9000)` });
      }
      const group = await until(async () => (await a.groups()).find((g) => g.id === channelId), (g) => BOTS.every((bot) => g?.members?.[bot.pubkey] !== undefined), { what: "both bots in the group" });
      assert.equal(group.visibility, "private");
      // Seated, not made again.
      assert.equal((await a.presenterRequests({ route: "POST /api/bots" })).length, madeBefore);
      await until(() => app.run(`return window.location.hash;`), (h) => h === `#/channels/${encodeURIComponent(channelId)}`, { what: "the new group's route" });
    } finally {
      await a.directorySeed({ templates: [] });
      await a.stopService({ name: "presenter" });
    }
  },
};
