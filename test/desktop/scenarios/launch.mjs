// The launch colours from the first frame: started again with its page held back, the program's
// window shows the launch colour of the page document (light here: the suite's desktop prefers no
// dark theme), not the toolkit's off-white or the webview's white; then the page comes up.
import assert from "node:assert/strict";
import { atHome, pixelAt, sameColour } from "./support.mjs";

const LAUNCH_LIGHT = [0xb0, 0xaa, 0xed];

export default {
  name: "launch",
  title: "the window shows the launch colour before the page has painted",
  // The program's own window before its page exists.
  runtimes: ["desktop"],
  async run({ app }) {
    const picture = await app.firstFrame("launch-first-frame");
    const size = await app.run(`return { width: window.innerWidth, height: window.innerHeight };`);
    for (const [x, y] of [[2, 2], [size.width / 2, size.height / 2], [size.width - 3, size.height - 3], [size.width / 4, size.height - 3]]) {
      const seen = pixelAt(picture, x, y);
      assert.ok(sameColour(seen, LAUNCH_LIGHT), `the first frame shows ${seen} at ${x},${y}`);
    }
    await atHome(app);
  },
};
