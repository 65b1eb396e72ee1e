// (g2) Presenter bots' channels and turn ownership: a bot's page makes the bot's private channel,
// named by its slug, once; in a group with the built-in agent and that bot, a message naming the
// bot makes it the turn's owner, and "Hand off" hands the turn to the built-in agent with the
// hand-off's tags.
import assert from "node:assert/strict";
import { fixtures } from "../../tenant/index.mjs";
import { atHome, until } from "./support.mjs";

const BOT_KEY = "5a1e5".padEnd(64, "c");

export default {
  name: "bots",
  title: "a presenter bot's page makes its private channel; in a group of two agents the turn is handed off",
  async run({ app, a }) {
    const pubkey = await app.pubkey();
    const agent = fixtures.tenantAgent.publicKey;
    await a.startService({ name: "presenter" });
    await a.presenterSeed({ bots: [{ id: "closer", name: "Deal Closer", pubkey: BOT_KEY }] });
    try {
      await atHome(app);
      await app.waitFor("bot-row-deal-closer");
      await app.go("#/bots/closer");
      const tagOf = (event, name) => event.tags.find((t) => t[0] === name)?.[1];
      const botChannels = async () => (await a.events({ filter: { kinds: [9007], authors: [pubkey] } })).filter((e) => tagOf(e, "name") === "deal-closer");
      const creation = await until(botChannels, (list) => list.length > 0, { what: "the bot's channel" }).then((list) => list[0]);
      const tag = (name) => tagOf(creation, name);
      assert.equal(tag("visibility"), "private");
      const group = (await a.groups()).find((g) => g.id === tag("h"));
      assert.equal(group?.name, "deal-closer");
      assert.ok(Object.keys(group.members).includes(pubkey));

      await a.makeGroup({ id: "deal-room", name: "deal-room", visibility: "private", channelType: "group", owner: pubkey, members: [agent, BOT_KEY] });
      await atHome(app);
      await app.click("channel-row-deal-room");
      await app.type("channel-composer-input", "@Deal Closer can you send the contract?", { submit: true });
      await until(() => app.run(`return document.querySelector('[data-testid="turn-owner-bar"]')?.getAttribute("data-owner") ?? null`), (owner) => owner === "closer", { what: "the bot as the turn's owner" });
      await app.click("turn-owner-handoff");
      await app.click("turn-owner-hand-to-zezi-voz");
      const sent = await a.events({ filter: { kinds: [9], authors: [pubkey], "#h": ["deal-room"] }, count: 2, timeoutMs: 60000 });
      const handOff = sent.find((e) => e.tags.some((t) => t[0] === "handoff"));
      assert.equal(handOff.content, "Handed to Ostra.");
      assert.deepEqual(handOff.tags.filter((t) => t[0] !== "h").slice(0, 3), [["p", agent], ["agent-owner", agent], ["handoff", agent]]);
      await until(() => app.text("turn-owner-chip"), (text) => text === "Ostra owns this turn", { what: "the new owner on the bar" });
      assert.equal(await app.run(`return document.querySelectorAll('[data-testid="turn-owner-bar"][data-owner="zezi-voz"]').length`), 1);
      assert.equal((await botChannels()).length, 1, "one channel for the bot");
      await app.screenshot("bots");
    } finally {
      await a.stopService({ name: "presenter" });
    }
  },
};
