// (g) Boards with the presenter stopped: the boards view from the primary menu, a canvas board
// drawn by the whiteboard kit from the program's own files, a rectangle drawn with the pointer
// that is still there after leaving the board and coming back, and a kanban board's columns.
import assert from "node:assert/strict";
import { atHome, until } from "./support.mjs";

// The page's feature overrides (Settings → Sidebar writes them); the manifest's version is 1.
const FEATURE_OVERRIDES_KEY = "platform-feature-overrides-v1";

const geoShapes = (app) => app.run(`return document.querySelectorAll('[data-testid="tldraw-editor"] [data-shape-type="geo"]').length;`);

export default {
  name: "boards",
  title: "a canvas drawn by the kit keeps a rectangle across leaving and returning; a kanban board's columns",
  async run({ app, a }) {
    await a.stopService({ name: "presenter" });
    await app.run(
      `const stored = JSON.parse(localStorage.getItem(${JSON.stringify(FEATURE_OVERRIDES_KEY)}) || "{}");
       localStorage.setItem(${JSON.stringify(FEATURE_OVERRIDES_KEY)}, JSON.stringify({ ...stored, boards: true }));`,
    );
    await app.reload();
    await atHome(app);

    await app.click("open-boards-view");
    await app.waitFor("boards-page-content");
    await app.waitFor("boards-rail-list");
    await app.click("canvas-board-tile-strategy");
    await app.waitFor("canvas-board-detail");
    await app.waitUntil(`document.querySelector('[data-testid="tldraw-editor"] .tl-canvas')`, { timeoutMs: 60000 });
    await until(() => app.text("collaboration-sync-status"), (t) => t === "local · sync ready", { what: "a local canvas" });
    assert.equal(await app.run(`return document.querySelector('[data-testid="canvas-collaboration-container"]').getAttribute("data-collaboration-adapter");`), "tldraw-sync");
    // The kit's fonts come from the program (its own origin), never from elsewhere.
    const foreign = await app.run(`return performance.getEntriesByType("resource").map((e) => e.name).filter((u) => new URL(u).origin !== location.origin && !u.startsWith("data:"));`);
    assert.deepEqual(foreign.filter((u) => /\.(woff2|svg|json|js|css)(\?|$)/.test(u)), []);

    const before = await geoShapes(app);
    await app.click("tools.rectangle");
    await app.drag("tldraw-editor", { x: -140, y: -60 }, { x: 20, y: 50 });
    await until(() => geoShapes(app), (n) => n === before + 1, { what: "the rectangle drawn" });
    // What the kit's licence check made of this window: its mark for unlicensed development use.
    const licence = await app.run(
      `const mark = document.querySelector(".tl-watermark_SEE-LICENSE");
       return mark ? { unlicensed: mark.getAttribute("data-unlicensed"), text: mark.textContent, protocol: location.protocol } : { none: true, protocol: location.protocol };`,
    );
    console.log(`boards: the kit's licence check in this window: ${JSON.stringify(licence)}`);
    await app.screenshot("boards-canvas");

    await app.click("boards-back");
    await app.waitFor("boards-page-content");
    await app.click("boards-rail-canvas-strategy");
    await app.waitUntil(`document.querySelector('[data-testid="tldraw-editor"] .tl-canvas')`, { timeoutMs: 60000 });
    await until(() => geoShapes(app), (n) => n === before + 1, { what: "the rectangle after returning" });

    await app.click("boards-rail-kanban-product1");
    await app.waitFor("kanban-board-detail");
    const columns = await app.run(`return [...document.querySelectorAll('[data-testid^="kanban-column-"]:not([data-testid^="kanban-column-count-"])')].map((el) => el.getAttribute("data-testid"));`);
    assert.deepEqual(columns, ["kanban-column-ideation", "kanban-column-development", "kanban-column-testing", "kanban-column-launch"]);
    assert.match((await app.text("kanban-column-ideation")) ?? "", /New Mobile App/);
    await app.screenshot("boards-kanban");
    await app.go("#/");
  },
};
