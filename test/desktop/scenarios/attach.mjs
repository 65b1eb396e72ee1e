// A picture attached from the composer: the chosen file (handed to the composer's file input as a
// file chooser's answer is) is uploaded to the community's media server, shown as a chip, and the
// message sent carries it. (The window's own chooser opening and answering, with and without a
// session bus, is shown by the desktop window tests, which drive no page: a driven window leaves
// file requests to the driver.)
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { atHome, until } from "./support.mjs";

const PICTURE = fileURLToPath(new URL("../../../web/e2e/fixtures/media/edited.png", import.meta.url));
const ROOM = "attach-room";

export default {
  name: "attach",
  title: "a chosen picture is uploaded, shown as a chip and sent with the message",
  async run({ app, a }) {
    const pubkey = await app.pubkey();
    await a.makeGroup({ id: ROOM, name: ROOM, owner: "bob", members: ["carol"] });
    await atHome(app);
    await app.click(`channel-row-${ROOM}`);
    await app.waitFor("channel-composer-attach");
    await app.attachFile("channel-composer-file", PICTURE);
    await app.waitUntil(`document.querySelector('[data-testid="channel-composer-attachments"]')?.textContent.includes(".png")`);
    // Uploaded as the page stores pictures (their metadata taken out first).
    const [upload] = await a.requests({ method: "PUT", path: "/upload", count: 1 });
    assert.equal(upload.headers["content-type"], "image/png");
    const sha256 = upload.headers["x-sha-256"];
    await app.screenshot("attach-chosen");

    await app.type("channel-composer-input", "The new onboarding screen", { submit: true });
    const [sent] = await a.events({ filter: { kinds: [9], authors: [pubkey], "#h": [ROOM] }, count: 1, timeoutMs: 60000 });
    assert.ok(sent.content.startsWith("The new onboarding screen"), sent.content);
    const imeta = sent.tags.find(([name]) => name === "imeta");
    assert.ok(imeta?.includes(`x ${sha256}`), JSON.stringify(sent.tags));
    await app.waitFor(`chat-row-${sent.id}`);
    await until(() => app.run(`return document.querySelector('[data-testid="chat-row-${sent.id}"] [data-testid="chat-attachments"]') !== null;`), Boolean, { what: "the attachment in the sent row" });
    await app.screenshot("attach");
  },
};
