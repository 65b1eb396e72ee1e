// (f) The brain: "#/brain" with the community's brain in fail-open mode (enabled, its memory bank
// down) says so under the title; a question goes to the brain with the member's key and host (in
// the desktop program as a native request, which carries no Origin) and its answer shows with its
// two citation chips.
import assert from "node:assert/strict";
import { atHome } from "./support.mjs";

export default {
  name: "brain",
  title: "the brain in fail-open mode: a question answered with two citation chips",
  async run({ app, a }) {
    const pubkey = await app.pubkey();
    await a.startService({ name: "brain", health: { memory: { enabled: true, ok: false } } });
    await atHome(app);
    await app.go("#/brain");
    await app.waitUntil(`document.querySelector('[data-testid="brain-memory-health"]')?.dataset.memoryStatus === "fail-open"`);

    const since = Date.now();
    await app.type("brain-input", "When do we ship?", { submit: true });
    await app.waitUntil(`document.querySelectorAll('[data-testid="brain-citation-chip"]').length === 2`);
    const [query] = await a.requests({ method: "POST", path: "/brain/query", since, count: 1 });
    assert.equal(query.headers["x-platform-pubkey"], pubkey);
    assert.equal(query.headers["x-community-host"], a.host);
    assert.equal(JSON.parse(query.body).query, "When do we ship?");
    if (app.runtime === "desktop") assert.equal(query.headers.origin, undefined, "the query went through the browser, not native HTTP");
    assert.match((await app.text("brain-bubble-brain")) ?? "", /ships on Fridays/);
    await app.screenshot("brain");
  },
};
