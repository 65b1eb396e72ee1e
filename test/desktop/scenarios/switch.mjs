// (e) To the second community and back through the sidebar's switcher: each time only the shown
// community's channels (and people) are listed, and nothing of the other shows in between.
import assert from "node:assert/strict";
import { atHome, until } from "./support.mjs";

/** The sidebar's channel rows: their test ids' names. */
const channelRows = (app) =>
  app.run(`return [...document.querySelectorAll('[data-testid^="channel-row-"]')].map((el) => el.getAttribute("data-testid").slice("channel-row-".length)).sort();`);

async function switchTo(app, slug, host) {
  await app.click("community-switcher-current");

  await app.click(`community-switcher-option-${slug}`);
  await app.waitUntil(`document.querySelector('[data-testid="community-switcher-host"]')?.textContent === ${JSON.stringify(host)}`);
  await app.waitGone("community-switch-loading");
}

export default {
  name: "switch",
  title: "to the second community and back: only the shown community's channels and people",
  async run({ app, a, b }) {
    const pubkey = await app.pubkey();
    await b.directorySeed({ members: [{ pubkey, appRole: "admin" }, { pubkey: "carol", displayName: "Carol Lin", appRole: "sales" }] });
    await b.makeGroup({ id: "b-lounge", name: "b-lounge", owner: "bob" });
    // The switcher lists a community once its directory knows the member: a fresh start asks.
    await app.reload();
    await atHome(app);
    const inA = await until(() => channelRows(app), (rows) => rows.includes("crew"), { what: "A's channels" });
    assert.ok(!inA.includes("b-lounge"), JSON.stringify(inA));

    await switchTo(app, "team-b", b.host);
    const inB = await until(() => channelRows(app), (rows) => rows.includes("b-lounge"), { what: "B's channels" });
    assert.deepEqual(inB.filter((name) => ["crew", "general"].includes(name)), [], JSON.stringify(inB));
    // The people are B's too: none of A's direct channels.
    assert.equal(await app.run(`return document.querySelectorAll('[data-testid="person-row-dave-ross"]').length;`), 0);
    await app.screenshot("switch");

    // The build's own community has the platform's slug.
    await switchTo(app, "platform", a.host);
    const back = await until(() => channelRows(app), (rows) => rows.includes("crew"), { what: "A's channels again" });
    assert.ok(!back.includes("b-lounge"), JSON.stringify(back));
    await app.waitFor("person-row-dave-ross");
  },
};
