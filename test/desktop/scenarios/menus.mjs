// Menus and popovers over the sidebar are opaque, in light and dark mode: the community switcher's
// menu, the command palette, a channel's right-click menu and the profile card's popover each have
// a colour of their own, and the window shows that colour under them, not the sidebar's rows.
import assert from "node:assert/strict";
import { atHome, boxOf, chooseTheme, cssColour, pixelAt, sameColour } from "./support.mjs";

/**
 * The surface's own colour, and the window's pixels down its left padding, clear of its rounded
 * corners (where rows of the sidebar lie under it); `rows` limits them to a band from the top.
 */
async function checkOpaque(app, testId, picture, rows = Infinity) {
  const own = cssColour(await app.run(`return getComputedStyle(document.querySelector(args[0])).backgroundColor;`, `[data-testid="${testId}"]`));
  assert.equal(own[3], 1, `${testId} has a see-through background: ${own}`);
  const box = await boxOf(app, testId);
  const x = box.left + 2.5;
  const last = Math.min(box.bottom - 12, box.top + rows);
  for (let y = box.top + 12; y <= last; y += 6) {
    const seen = pixelAt(picture, x, y);
    assert.ok(sameColour(seen, own), `${testId}: the window shows ${seen} at ${x},${y}, the surface is ${own.slice(0, 3)}`);
  }
}

async function checkAll(app, mode) {
  await atHome(app);
  await app.click("community-switcher-current");
  await app.waitFor("community-switcher-menu");
  await checkOpaque(app, "community-switcher-menu", await app.screenshot(`menus-switcher-${mode}`));
  await app.click("community-switcher-current");
  await app.waitGone("community-switcher-menu");

  await app.press("Control+k");
  await app.waitFor("search-dialog");
  // Its search row (the results below it are ruled off by a border).
  await checkOpaque(app, "search-dialog", await app.screenshot(`menus-palette-${mode}`), 24);
  await app.press("Escape");
  await app.waitGone("search-dialog");

  // A right-click on a channel row, just below the rows above it: its menu lies over the sidebar.
  await app.run(
    `const row = document.querySelector('[data-testid^="channel-row-"]');
     const { left, top } = row.getBoundingClientRect();
     row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: left + 20, clientY: top + 4, button: 2 }));`,
  );
  await app.waitFor("channel-context-menu");
  await checkOpaque(app, "channel-context-menu", await app.screenshot(`menus-context-${mode}`));
  await app.press("Escape");
  await app.waitGone("channel-context-menu");

  await app.click("sidebar-profile-card");
  await app.waitFor("profile-popover");
  await checkOpaque(app, "profile-popover", await app.screenshot(`menus-profile-${mode}`));
  await app.click("sidebar-profile-card");
  await app.waitGone("profile-popover");
}

export default {
  name: "menus",
  title: "the switcher's menu, the palette, a context menu and the profile popover are opaque over the sidebar, light and dark",
  // The window's own pixels are read.
  runtimes: ["desktop"],
  async run({ app }) {
    await checkAll(app, "light");
    await chooseTheme(app, "dark");
    try {
      await checkAll(app, "dark");
    } finally {
      await chooseTheme(app, "kavel");
    }
  },
};
