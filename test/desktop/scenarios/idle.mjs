// The built-in agent's page left alone with the computer panel on, its desk one that cannot be
// reached (the host pool's desk host leads nowhere in this suite): the desk waits as its schedule
// says (connecting, then "Couldn't connect to the desk"), and nothing on the page is animated by
// the style sheet meanwhile, so the page's process stays all but idle. The page process's CPU over
// ten seconds is printed for the record (a figure, not a check: the machine's load moves it).
import assert from "node:assert/strict";
import { atHome } from "./support.mjs";

const stream = `document.querySelector('[data-testid="computer-desk-viewer-surface"] [data-desk-stream]')?.dataset.deskStream ?? null`;

/** The style sheet's animations that run for ever, by the test id nearest their element. */
const endlessAnimations = (app) =>
  app.run(
    `return document.getAnimations()
       .filter((a) => a.playState === "running" && a.effect?.getComputedTiming().endTime === Infinity)
       .map((a) => (a.animationName ?? "animation") + " on " + (a.effect?.target?.closest?.("[data-testid]")?.dataset.testid ?? "?"));`,
  );

export default {
  name: "idle",
  title: "the built-in agent's page with the panel on and a desk that cannot connect: nothing animates for ever, the page process idles",
  // The program's own page process.
  runtimes: ["desktop"],
  async run({ app }) {
    await atHome(app);
    await app.click("bot-row-ostra");
    await app.waitFor("desk-computer-toggle");
    await app.click("desk-computer-toggle");
    await app.waitUntil(`document.querySelector('[data-testid="computer-panel"]')?.dataset.expanded === "true"`);
    await app.waitUntil(`${stream} === "connecting"`);
    // Let the panel's opening settle, then the page is left alone.
    await app.waitUntil(`document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getComputedTiming().endTime === Infinity)`);
    assert.deepEqual(await endlessAnimations(app), []);
    const before = await app.pageCpuSeconds();
    const from = Date.now();
    await new Promise((r) => setTimeout(r, 10000));
    const used = (await app.pageCpuSeconds()) - before;
    const seconds = (Date.now() - from) / 1000;
    console.log(`idle: the page process used ${((100 * used) / seconds).toFixed(1)} % of one core over ${seconds.toFixed(1)} s with the desk "${await app.run(`return ${stream};`)}"`);
    assert.deepEqual(await endlessAnimations(app), []);
    await app.screenshot("idle-agent-page");

    // A desk that never answers fails after its reload (12 s, then 20 s more), and stays so.
    await app.waitUntil(`${stream} === "failed"`, { timeoutMs: 60000 });
    assert.deepEqual(await endlessAnimations(app), []);
    await app.click("desk-computer-toggle");
    await atHome(app);
  },
};
