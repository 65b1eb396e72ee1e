// The computer panel's Routines tab on the built-in agent's page, as an admin, the pool's desk on the
// community (its harness the harness stand-in): the tab lists the agent's routines (the one
// made under Settings among them); a new one's "Test run" sends its instruction to the desk's
// harness as one turn headed by the routine's name, and "Create routine" saves it with the
// directory, after which the list holds it.
import assert from "node:assert/strict";
import { atHome, until, withRole } from "./support.mjs";

const NAME = "Inbox sweep";
const INSTRUCTION = "Archive newsletters older than a week.";
const TURN = "POST /api/bots/:bot/messages";

export default {
  name: "routines-tab",
  title: "the computer panel's Routines tab: the agent's routines listed, a new one's test run sent to the desk's harness, then saved",
  async run({ app, a }) {
    await a.startService({ name: "harness" });
    try {
      await withRole(app, a, "admin", async () => {
        const made = Object.values((await a.directory()).routines).flat();
        await atHome(app);
        await app.go("#/bots/ostra");
        await app.waitFor("computer-panel");
        const open = `document.querySelector('[data-testid="computer-panel"]')?.dataset.expanded`;
        if ((await app.run(`return ${open};`)) !== "true") await app.click("desk-computer-toggle");
        await app.waitUntil(`${open} === "true"`);
        await app.click("computer-tab-routines");
        await app.waitFor("bot-routines-list");
        for (const routine of made) await app.waitFor(`routine-row-${routine.id}`);

        await app.click("bot-routines-add");
        await app.waitFor("routine-form-panel");
        await app.type("routine-form-name", NAME);
        await app.type("routine-form-instruction", INSTRUCTION);
        // The desk is ready once the pool's session answers and its harness is healthy.
        await app.waitUntil(`document.querySelector('[data-testid="routine-form-test-run"]')?.disabled === false`);
        const turnsBefore = (await a.harnessRequests({ route: TURN })).length;
        await app.click("routine-form-test-run");
        await app.waitUntil(`document.querySelector('[data-testid="routine-form-run-message"]')?.textContent === "Test run sent to the bot."`);
        const turns = await a.harnessRequests({ route: TURN, count: turnsBefore + 1, timeoutMs: 60000 });
        assert.equal(turns.at(-1).body.text, `[Routine: ${NAME}]\n\n${INSTRUCTION}`);
        assert.equal(turns.at(-1).body.memberPubkey, await app.pubkey());
        await app.screenshot("routines-tab");

        await app.click("routine-form-save");
        const saved = await until(async () => Object.values((await a.directory()).routines).flat().find((r) => r.name === NAME), (r) => r !== undefined, { what: "the routine in the directory" });
        await app.waitGone("routine-form-panel");
        await app.waitFor(`routine-row-${saved.id}`);

        await app.click("computer-tab-computer");
        await app.click("desk-computer-toggle");
        await app.waitUntil(`${open} === "false"`);
      });
    } finally {
      await a.stopService({ name: "harness" });
    }
  },
};
