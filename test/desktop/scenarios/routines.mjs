// Settings → Skills & routines, as an admin: a routine made there (a name, the weekday preset, a
// prompt) is saved by the community's directory with what the form said, under the member's key;
// "Run now" on its row fires that routine, and the row reads the run's outcome.
import assert from "node:assert/strict";
import { atHome, until, withRole } from "./support.mjs";

const CREATE = "POST /bots/:bot/routines";
const RUN = "POST /bots/:bot/routines/:routineId/run";
const NAME = "Weekday standup digest";
const PROMPT = "Sum up yesterday in #crew and post it there.";

export default {
  name: "routines",
  title: "Settings → Skills & routines: a routine saved by the directory under the member's key, then run from its row",
  async run({ app, a }) {
    const pubkey = await app.pubkey();
    await withRole(app, a, "admin", async () => {
      await atHome(app);
      await app.press("Control+,");
      await app.waitFor("settings-overlay");
      await app.click("settings-nav-agents");
      await app.waitFor("settings-agents-panel");
      await app.waitFor("settings-agent-routine-form");

      await app.type("settings-routine-name", NAME);
      await app.type("settings-routine-prompt", PROMPT);
      assert.equal(await app.text("settings-routine-cron"), "0 9 * * 1-5");
      await app.click("settings-routine-save");
      const [create] = await a.directoryRequests({ route: CREATE, count: 1, timeoutMs: 60000 });
      assert.equal(create.headers["x-platform-pubkey"], pubkey);
      const body = JSON.parse(create.body);
      assert.deepEqual({ name: body.name, cronExpr: body.cronExpr, prompt: body.prompt }, { name: NAME, cronExpr: "0 9 * * 1-5", prompt: PROMPT });
      const routine = await until(async () => Object.values((await a.directory()).routines).flat().find((r) => r.name === NAME), (r) => r !== undefined, { what: "the routine in the directory" });

      await app.waitUntil(`document.querySelector('[data-testid="settings-agents-success"]')?.textContent.startsWith("Routine saved")`);
      await app.waitFor(`settings-routine-${routine.id}`);
      assert.equal(await app.text(`settings-routine-badge-${routine.id}`), "Scheduled");
      // The form is blank again for the next one.
      assert.equal(await app.run(`return document.querySelector('[data-testid="settings-routine-name"]').value;`), "");

      await app.click(`settings-routine-run-${routine.id}`);
      const [run] = await a.directoryRequests({ route: RUN, count: 1, timeoutMs: 60000 });
      assert.equal(run.params.routineId, routine.id);
      assert.equal(run.headers["x-platform-pubkey"], pubkey);
      await app.waitUntil(`document.querySelector('[data-testid="settings-agents-success"]')?.textContent.startsWith("Routine fired")`);
      await app.waitUntil(`document.querySelector('[data-testid="settings-routine-badge-${routine.id}"]')?.textContent === "Last run OK"`);
      await app.screenshot("routines");

      await app.press("Escape");
      await app.waitGone("settings-overlay");
    });
  },
};
