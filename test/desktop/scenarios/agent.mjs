// The built-in agent from the sidebar: its conversation opens on the agent's direct channel (asked
// of the relay with kind 41010 and the agent's key), the member's message goes there, and the
// agent's answer shows as it streams (its tokens in one live row), then as its final message.
import assert from "node:assert/strict";
import { fixtures } from "../../tenant/index.mjs";
import { atHome, until } from "./support.mjs";

export default {
  name: "agent",
  title: "the built-in agent from the sidebar: a message sent, its streamed answer shown, then the final message",
  async run({ app, a }) {
    const pubkey = await app.pubkey();
    const agent = fixtures.tenantAgent.publicKey;
    await atHome(app);
    await app.click("bot-row-ostra");
    await app.waitFor("presenter-chat");
    assert.equal(await app.text("presenter-chat-title"), "Ostra");

    const question = "What changed in the pipeline this week?";
    await app.type("presenter-chat-input", question, { submit: true });
    const [sent] = await a.events({ filter: { kinds: [9], authors: [pubkey], "#p": [agent] }, count: 1, timeoutMs: 60000 });
    assert.equal(sent.content, question);
    const channelId = sent.tags.find(([name]) => name === "h")?.[1];
    const group = (await a.groups()).find((g) => g.id === channelId);
    assert.equal(group?.channelType, "dm", "the agent's direct channel");
    assert.deepEqual(Object.keys(group.members).sort(), [agent, pubkey].sort());
    await app.waitFor(`chat-row-${sent.id}`);

    const final = "Two deals moved to negotiation and one closed.";
    await a.agentReply({ group: channelId, as: "tenantAgent", tokens: ["Two deals", " moved to", " negotiation", " and", " one", " closed."], intervalMs: 1500, final, author: "Ostra" });
    const streamRow = `chat-row-stream:${agent}:${channelId}`;
    await until(() => app.text(streamRow), (text) => (text ?? "").includes("Two deals moved to"), { what: "the agent's streamed tokens" });
    await app.screenshot("agent-streaming");

    const [answer] = await a.events({ filter: { kinds: [9], authors: [agent], "#h": [channelId] }, count: 1, timeoutMs: 60000 });
    assert.equal(answer.content, final);
    await app.waitFor(`chat-row-${answer.id}`);
    await app.waitGone(streamRow);
    assert.ok((await app.text(`chat-row-${answer.id}`)).includes(final));
    await app.screenshot("agent");
  },
};
