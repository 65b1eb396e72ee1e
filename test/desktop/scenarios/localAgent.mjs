// The built-in agent on a community on this computer whose relay is down: with the loopback
// community active (its relay refusing every upgrade, its harness up), the agent's session route
// shows the agent's chat over the desk's harness in place of a channel; a typed task reaches the
// harness as a turn of the member with the member's role, and the reply the harness pushes shows.
// The device's communities are put back as they were after.
import assert from "node:assert/strict";
import { until } from "./support.mjs";

const REGISTRY = "platform-host-registry";
const TURN = "POST /api/bots/:bot/messages";
const TASK = "Check the build";
const REPLY = "The build is green.";

export default {
  name: "local-agent",
  title: "the local agent screen: a loopback community without its relay, the agent's chat on the harness, a task sent and answered",
  // The loopback community is the desktop suite's.
  runtimes: ["desktop"],
  async run({ app, local }) {
    const pubkey = await app.pubkey();
    const saved = await app.run(`return localStorage.getItem(args[0]);`, REGISTRY);
    await local.refuseUpgrade({ always: true });
    await local.startService({ name: "harness" });
    // The desk is a pool session, which the directory mints for members only.
    await local.directorySeed({ members: [{ pubkey, displayName: "Ada Quill" }] });
    const community = { slug: "tenant", name: local.host, host: local.host, hostOrigin: local.origin, tenantUrl: local.url };
    try {
      await app.run(`const r = JSON.parse(localStorage.getItem(args[0]));
        r.hosts.push(args[1]);
        r.activeHostOrigin = args[1].hostOrigin;
        localStorage.setItem(args[0], JSON.stringify(r));`, REGISTRY, community);
      await app.go("#/channels/zezi-voz");
      await app.reload();
      await app.waitFor("zezi-voz-screen", { timeoutMs: 60000 });
      assert.equal(await app.text("zezi-voz-screen-title"), "Ostra");
      assert.ok((await app.text("zezi-voz-screen")).includes("Agent session · computer harness"));
      assert.equal(await app.run(`return document.querySelector('[data-testid="channel-screen"]') === null;`), true);

      await local.harnessStreams({ open: 1, timeoutMs: 60000 });
      await app.type("zezi-voz-composer-input", TASK);
      await app.click("zezi-voz-composer-send");
      const [turn] = await local.harnessRequests({ route: TURN, count: 1, timeoutMs: 60000 });
      assert.equal(turn.params.bot, "ostra");
      assert.deepEqual(turn.body, { text: TASK, role: "admin", memberPubkey: pubkey });

      const entries = [
        { id: "u1", kind: "text", role: "user", text: TASK },
        { id: "r1", kind: "text", role: "assistant", text: REPLY },
      ];
      await local.harnessSeed({ bots: [{ id: "ostra", name: "Ostra", title: "Community agent", messages: entries }] });
      await local.harnessPush({ events: entries.map((message) => ({ kind: "message", threadId: "ostra", message })) });
      await until(() => app.text("zezi-voz-screen"), (t) => t.includes(REPLY), { what: "the harness's reply" });
      await app.waitGone("zezi-voz-working");
      await app.screenshot("local-agent");
    } finally {
      await app.run(`localStorage.setItem(args[0], args[1]);`, REGISTRY, saved);
      await app.go("#/");
      await app.reload();
      await app.waitFor("app-sidebar", { timeoutMs: 60000 });
      await local.stopService({ name: "harness" });
      await local.reset();
    }
  },
};
