// (a) The first start: the boot phases in their order up to the connected relay, no crash.
import assert from "node:assert/strict";

export default {
  name: "boot",
  title: "boots through js, appearance, react, identity and relay to chrome \"connected\"; no boundary fallback",
  async run({ app }) {
    await app.waitUntil(`document.documentElement.getAttribute("data-boot-phase") === "chrome:connected"`);
    await app.go("#/?debugBoot=1");
    await app.waitFor("boot-debug-overlay");
    const marks = await app.run(`
      return [...document.querySelectorAll('[data-testid="boot-debug-overlay"] li')].map((li) => [li.getAttribute("data-boot-mark"), li.textContent]);
    `);
    const phases = [...new Set(marks.map(([phase]) => phase))];
    assert.deepEqual(phases, ["js", "appearance", "react", "identity", "relay", "chrome"], JSON.stringify(marks));
    assert.match(marks[0][1], /^0ms js$/);
    assert.ok(marks.some(([phase, text]) => phase === "relay" && text.endsWith("· connected")), JSON.stringify(marks));
    assert.ok(marks.at(-1)[1].endsWith("chrome · connected"), JSON.stringify(marks));
    assert.equal(await app.run(`return document.querySelectorAll('[data-testid="shell-error-boundary"]').length`), 0);
    await app.screenshot("boot");
  },
};
