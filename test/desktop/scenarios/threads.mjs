// Threads as a member expects: Reply puts the focus in the composer, so what is typed next (and
// Enter) is the reply; the reply opens its thread; a message written while the thread is open
// goes into it (the stored event names the thread's root), and the main list keeps only the root
// with its reply count.
import assert from "node:assert/strict";
import { atHome, post, until } from "./support.mjs";

const ROOM = "thread-room";
const tagged = (event, marker) => event.tags.some(([name, , , mark]) => name === "e" && mark === marker);
const rootOf = (event) => event.tags.find(([name, , , mark]) => name === "e" && mark === "root")?.[1];

export default {
  name: "threads",
  title: "Reply focuses the composer, the reply opens its thread, a message sent in the open thread lands in it",
  async run({ app, a }) {
    const pubkey = await app.pubkey();
    await a.makeGroup({ id: ROOM, name: ROOM, owner: "bob", members: ["carol", pubkey] });
    const root = await post(a, "bob", ROOM, "Who can review the release notes?");
    await atHome(app);
    await app.click(`channel-row-${ROOM}`);
    await app.waitFor(`chat-row-${root.id}`);

    await app.click(`chat-reply-${root.id}`);
    await app.waitFor("chat-composer-reply");
    await until(() => app.run(`return document.activeElement?.dataset.testid ?? null;`), (id) => id === "channel-composer-input", { what: "the focus in the composer" });
    // Typed as keys, into whatever has the focus.
    for (const key of "I can") await app.press(key);
    await app.press("Enter");
    const [reply] = await a.events({ filter: { kinds: [9], authors: [pubkey], "#h": [ROOM] }, count: 1, timeoutMs: 60000 });
    assert.equal(reply.content, "I can");
    assert.ok(tagged(reply, "reply") && rootOf(reply) === root.id, JSON.stringify(reply.tags));
    await app.waitFor("thread-view");
    await app.waitFor(`chat-row-${reply.id}`);
    assert.equal(await app.run(`return document.querySelector('[data-testid="channel-composer-input"]').placeholder;`), "Reply in thread…");

    const text = "Draft is in the shared folder";
    await app.type("channel-composer-input", text, { submit: true });
    const inThread = await until(
      async () => (await a.events({ filter: { kinds: [9], authors: [pubkey], "#h": [ROOM] } })).find((e) => e.content === text),
      Boolean,
      { what: "the message sent in the thread" },
    );
    assert.equal(rootOf(inThread), root.id, "the stored event names the thread's root");
    assert.equal(tagged(inThread, "reply"), false, "it answers no one message");
    await app.waitFor(`chat-row-${inThread.id}`);
    await app.screenshot("threads");

    await app.run(`[...document.querySelectorAll('[data-testid="thread-view"] button')].find((b) => b.textContent.includes("Back")).click();`);
    await app.waitGone("thread-view");
    await app.waitGone(`chat-row-${inThread.id}`);
    assert.equal(await app.text(`chat-thread-${root.id}`), "2 replies");
    assert.equal(await app.run(`return document.querySelector('[data-testid="channel-composer-input"]').placeholder;`), `Message ${ROOM}`);
  },
};
