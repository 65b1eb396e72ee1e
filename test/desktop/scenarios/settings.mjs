// (j) The settings: Ctrl+"," opens them over the route the member was on; a theme and an accent
// chosen under Appearance reach the document at once and are still there after the program is
// started again on the same data directory; Environment reads the community's relay reachable
// (its liveness asked natively in the desktop program) and the chat connected; Escape goes back
// to the route the settings were opened from.
import assert from "node:assert/strict";
import { atHome } from "./support.mjs";

const documentAppearance = `({
  dark: document.documentElement.classList.contains("dark"),
  primary: document.documentElement.style.getPropertyValue("--primary"),
})`;

async function openSettingsFrom(app, hash) {
  await atHome(app);
  await app.go(hash);
  await app.waitUntil(`window.location.hash === ${JSON.stringify(hash)}`);
  await app.press("Control+,");
  await app.waitFor("settings-overlay");
  await app.waitFor("settings-panel-profile");
}

async function openSection(app, section) {
  await app.click(`settings-nav-${section}`);
  await app.waitFor(`settings-panel-${section}`);
}

export default {
  name: "settings",
  title: "the settings from Ctrl+\",\": a theme kept across a restart, the relay reachable, Escape back to the route",
  async run({ app }) {
    await openSettingsFrom(app, "#/brain");
    await openSection(app, "appearance");
    await app.click("settings-theme-dark");
    await app.click("settings-accent-preset-f23f43");
    const chosen = { dark: true, primary: "359 87% 60%" };
    assert.deepEqual(await app.run(`return ${documentAppearance};`), chosen);

    await app.restart();
    // The launch itself paints with the stored appearance, before any settings are opened.
    assert.deepEqual(await app.run(`return ${documentAppearance};`), chosen);
    await openSettingsFrom(app, "#/brain");
    await openSection(app, "appearance");
    assert.equal(await app.run(`return document.querySelector('[data-testid="settings-theme-dark"]').getAttribute("aria-pressed");`), "true");

    await openSection(app, "environment");
    await app.waitUntil(`document.querySelector('[data-testid="settings-relay-liveness"]')?.textContent === "Reachable"`);
    await app.waitUntil(`document.querySelector('[data-testid="settings-relay-status"]')?.textContent === "Connected"`);
    await app.screenshot("settings");

    await app.press("Escape");
    await app.waitGone("settings-overlay");
    assert.equal(await app.run(`return window.location.hash;`), "#/brain");

    // The built-in look again, for whatever runs next on this profile.
    await openSettingsFrom(app, "#/");
    await openSection(app, "appearance");
    await app.click("settings-accent-preset-635ee7");
    await app.click("settings-theme-kavel");
    await app.press("Escape");
    await app.waitGone("settings-overlay");
  },
};
