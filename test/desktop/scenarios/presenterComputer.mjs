// A presenter bot's computer panel: on Scout's page the panel shows the pool's desk minted for
// Scout (its viewer, with the session's token, in the panel's frame); the edge toggle beside it folds the panel away, out of reach of
// keyboard and pointer, and opens it again with the same desk.
import assert from "node:assert/strict";
import { atHome, until } from "./support.mjs";

const panel = `document.querySelector('[data-testid="presenter-computer-panel"]')`;

async function expanded(app) {
  return app.run(`const p = ${panel}; const t = document.querySelector('[data-testid="presenter-panel-edge-toggle"]');
    return { panel: p?.dataset.expanded, inert: p?.inert, toggle: t?.getAttribute("aria-expanded"), label: t?.getAttribute("aria-label") };`);
}

export default {
  name: "presenter-computer",
  title: "a presenter bot's computer panel: the pool's desk for that bot in it, folded and opened by its edge toggle",
  async run({ app, a }) {
    await a.startService({ name: "presenter" });
    await a.presenterSeed({ bots: [{ id: "scout", name: "Scout" }] });
    try {
      await atHome(app);
      await app.waitFor("bot-row-scout");
      await app.go("#/bots/scout");
      await until(() => app.text("presenter-chat-title"), (t) => t === "Scout", { what: "Scout's page" });
      await app.waitFor("presenter-computer-panel");
      if ((await expanded(app)).panel !== "true") await app.click("presenter-panel-edge-toggle");
      assert.deepEqual(await expanded(app), { panel: "true", inert: false, toggle: "true", label: "Collapse computer panel" });

      await app.waitFor("presenter-computer-frame");
      const src = new URL(await app.run(`return document.querySelector('[data-testid="presenter-computer-frame"]').getAttribute("src");`));
      const desk = await until(async () => (await a.directory()).computerSessions.find((d) => d.desktopUrl.includes(`/s/${src.pathname.split("/")[2]}/`)), (d) => d !== undefined, { what: "the desk in the frame among the pool's" });
      assert.equal(desk.botId, "scout");
      assert.equal(src.host, a.host);
      assert.equal(src.searchParams.get("session_token"), new URL(desk.desktopUrl).searchParams.get("session_token"));
      await app.screenshot("presenter-computer");

      await app.click("presenter-panel-edge-toggle");
      await until(() => expanded(app), (e) => e.panel === "false", { what: "the panel folded" });
      assert.deepEqual(await expanded(app), { panel: "false", inert: true, toggle: "false", label: "Expand computer panel" });
      await until(() => app.run(`return ${panel}.getBoundingClientRect().width;`), (w) => w <= 1, { what: "the panel folded to its border" });
      await app.click("presenter-panel-edge-toggle");
      await until(() => expanded(app), (e) => e.panel === "true", { what: "the panel open again" });
      assert.equal(new URL(await app.run(`return document.querySelector('[data-testid="presenter-computer-frame"]').getAttribute("src");`)).href, src.href, "the same desk");
      // Leave it folded, as the scenarios after this one expect the computer panel.
      await app.click("presenter-panel-edge-toggle");
      await until(() => expanded(app), (e) => e.panel === "false", { what: "the panel folded" });
    } finally {
      await a.stopService({ name: "presenter" });
    }
  },
};
