// The computer feature turned off under Settings → Sidebar: the built-in agent's page keeps a
// panel beside it that fails closed and says where to turn it on; its
// edge toggle opens and folds it, and its link opens Settings → Compute. Turned on again, the
// agent's computer panel is back in its place.
import assert from "node:assert/strict";
import { atHome, until } from "./support.mjs";

const OFF = `document.querySelector('[data-testid="computer-panel-fail-closed"]')`;

async function setComputer(app, on) {
  await app.press("Control+,");
  await app.waitFor("settings-overlay");
  await app.click("settings-nav-experimental");
  await app.waitFor("experimental-toggle-computer");
  const checked = () => app.run(`return document.querySelector('[data-testid="experimental-toggle-computer"]').getAttribute("aria-checked");`);
  if ((await checked()) !== String(on)) await app.click("experimental-toggle-computer");
  await until(checked, (c) => c === String(on), { what: `the computer feature ${on ? "on" : "off"}` });
  await app.press("Escape");
  await app.waitGone("settings-overlay");
}

export default {
  name: "computer-off",
  title: "the computer feature off: the agent's page shows the fail-closed panel, its edge toggle, its way to Settings → Compute",
  async run({ app }) {
    await atHome(app);
    await app.go("#/bots/ostra");
    await app.waitFor("computer-panel");
    await setComputer(app, false);
    await app.waitFor("computer-panel-fail-closed");
    assert.equal(await app.run(`return document.querySelector('[data-testid="computer-panel"]') === null;`), true);
    if ((await app.run(`return ${OFF}.dataset.expanded;`)) !== "true") await app.click("computer-panel-edge-toggle");
    await app.waitUntil(`${OFF}.dataset.expanded === "true" && !${OFF}.inert`);
    assert.ok((await app.text("computer-panel-fail-closed")).includes("Computer control is disabled"));
    await app.screenshot("computer-off");

    await app.click("computer-panel-edge-toggle");
    await app.waitUntil(`${OFF}.dataset.expanded === "false" && ${OFF}.inert`);
    assert.equal(await app.run(`return document.querySelector('[data-testid="computer-panel-edge-toggle"]').getAttribute("aria-expanded");`), "false");
    await app.click("computer-panel-edge-toggle");
    await app.waitUntil(`${OFF}.dataset.expanded === "true"`);

    await app.click("computer-open-settings");
    await app.waitFor("settings-overlay");
    await app.waitFor("settings-panel-compute");
    await app.press("Escape");
    await app.waitGone("settings-overlay");

    await setComputer(app, true);
    await app.waitFor("computer-panel");
    await app.waitGone("computer-panel-fail-closed");
    // Folded, as the scenarios after this one expect.
    const open = `document.querySelector('[data-testid="computer-panel"]')?.dataset.expanded`;
    if ((await app.run(`return ${open};`)) === "true") await app.click("desk-computer-toggle");
    await app.waitUntil(`${open} === "false"`);
  },
};
