// (c) A channel: the seeded messages are drawn, the member's message reaches the relay signed,
// another member's reply appears.
import assert from "node:assert/strict";
import { atHome, post, until, verifyEvent } from "./support.mjs";

export default {
  name: "channel",
  title: "a channel: seeded messages drawn, a signed message sent, another member's reply shown",
  async run({ app, a }) {
    const pubkey = await app.pubkey();
    await a.makeGroup({ id: "crew", name: "crew", owner: "bob", members: ["carol"] });
    const seeded = [await post(a, "bob", "crew", "Morning, crew"), await post(a, "carol", "crew", "Standup at ten")];
    await atHome(app);
    await app.click("channel-row-crew");
    for (const event of seeded) await app.waitFor(`chat-row-${event.id}`);

    const text = "On my way";
    await app.type("channel-composer-input", text, { submit: true });
    const [sent] = await a.events({ filter: { kinds: [9], authors: [pubkey], "#h": ["crew"] }, count: 1, timeoutMs: 60000 });
    assert.equal(sent.content, text);
    assert.equal(verifyEvent(sent), true, `not a valid signed event: ${JSON.stringify(sent)}`);
    await app.waitFor(`chat-row-${sent.id}`);

    const reply = await post(a, "carol", "crew", "See you there", { tags: [["e", sent.id, "", "reply"], ["p", pubkey]] });
    await app.waitFor(`chat-row-${reply.id}`);
    const shown = await until(() => app.text(`chat-row-${reply.id}`), (t) => (t ?? "").includes("See you there"));
    assert.ok(shown.includes("See you there"));
    await app.screenshot("channel");
  },
};
