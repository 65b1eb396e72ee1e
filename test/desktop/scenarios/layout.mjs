// Layout in the real window: the sales drawer opens below the title bar (whose window buttons stay
// free to press); the reaction picker of a channel's top message opens where it fits, below the
// message, not under the channel's header; in dark mode the sidebar's foot ("Plugins", the relay
// status) reads as well as the rest of the sidebar.
import assert from "node:assert/strict";
import { atHome, boxOf, chooseTheme, contrast, cssColour, pixelAt, post } from "./support.mjs";

const ROOM = "layout-room";

/** The element the window would press at the centre of the element with the test id. */
const hitAtCentreOf = (app, testId) =>
  app.run(
    `const { left, top, width, height } = document.querySelector(args[0]).getBoundingClientRect();
     return document.elementFromPoint(left + width / 2, top + height / 2)?.closest("[data-testid]")?.dataset.testid ?? null;`,
    `[data-testid="${testId}"]`,
  );

export default {
  name: "layout",
  title: "the sales drawer below the title bar, the top message's reaction picker where it fits, a readable sidebar foot in dark mode",
  // The window's own title bar and pixels.
  runtimes: ["desktop"],
  async run({ app, a }) {
    // The sales view (the scenario "sales" left the member with the role and the feature on).
    await atHome(app);
    await app.click("open-sales-view");
    await app.click("sales-tab-contacts");
    await app.click("sales-create-contact");
    await app.waitFor("sales-drawer");
    const chrome = await boxOf(app, "app-top-chrome");
    const drawer = await boxOf(app, "sales-drawer");
    assert.ok(drawer.top >= chrome.bottom - 0.5, `the drawer (top ${drawer.top}) covers the title bar (bottom ${chrome.bottom})`);
    for (const button of ["window-minimize", "window-maximize", "window-close"]) assert.equal(await hitAtCentreOf(app, button), button);
    await app.screenshot("layout-sales-drawer");
    await app.press("Escape");
    await app.waitGone("sales-drawer");

    // A channel with one message: its picker has no room above it.
    await a.makeGroup({ id: ROOM, name: ROOM, owner: "bob", members: ["carol"] });
    const top = await post(a, "bob", ROOM, "First!");
    await atHome(app);
    await app.click(`channel-row-${ROOM}`);
    await app.waitFor(`chat-row-${top.id}`);
    await app.click(`chat-like-${top.id}`);
    const picker = `chat-reaction-picker-${top.id}`;
    await app.waitFor(picker);
    const [list, header, shown] = [await boxOf(app, "chat-message-list"), await boxOf(app, "chat-header"), await boxOf(app, picker)];
    assert.ok(shown.top >= list.top && shown.top >= header.bottom, `the picker (top ${shown.top}) hides under the header (bottom ${header.bottom})`);
    assert.ok(shown.bottom <= list.bottom, "the picker fits in the list");
    await app.screenshot("layout-reaction-picker");
    await app.press("Escape");
    await app.waitGone(picker);

    await chooseTheme(app, "dark");
    try {
      const picture = await app.screenshot("layout-sidebar-foot-dark");
      for (const testId of ["sidebar-plugins-button", "sidebar-profile-card"]) {
        const box = await boxOf(app, testId);
        const text = cssColour(
          await app.run(
            `const el = document.querySelector(args[0]);
             return getComputedStyle(el.querySelector(".sidebar-profile-status") ?? el).color;`,
            `[data-testid="${testId}"]`,
          ),
        );
        // The surface beside the text: a pixel in the element's right end, clear of its label.
        const ground = pixelAt(picture, box.right - 6, box.top + box.height / 2);
        // A translucent text colour is drawn over the ground.
        const drawn = text.slice(0, 3).map((c, i) => c * text[3] + ground[i] * (1 - text[3]));
        const ratio = contrast(drawn, ground);
        assert.ok(ratio >= 4.5, `${testId}: text ${text.slice(0, 3)} on ${ground} has a contrast of ${ratio.toFixed(2)}`);
      }
    } finally {
      await chooseTheme(app, "kavel");
    }
  },
};
