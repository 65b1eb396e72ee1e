// The built-in agent's session on a community on this computer while its relay is down (the test
// tenant refuses every relay upgrade), in Chromium on the application page: the session's route
// shows the agent's chat over the desk's harness, a typed task reaches the harness stand-in as a
// turn of the member, and the reply the harness pushes shows in the chat.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { pagePubkey, startAppPage, type RunningAppPage } from "./support/app-page";
import { createTenant, type Tenant } from "./support/tenant";

const WAIT = { timeout: 30_000 };

let app: RunningAppPage;
let local: Tenant;
beforeAll(async () => {
  [app, local] = await Promise.all([startAppPage(["local-agent.tavrin.test", "local-agent-b.tavrin.test"]), createTenant()]);
}, 180_000);
afterAll(async () => {
  await app?.close();
  await local?.close();
});

describe("the built-in agent on a loopback community without its relay", { timeout: 90_000 }, () => {
  test("the harness chat: a typed task reaches the harness as a turn, its pushed reply shows", async () => {
    await local.refuseUpgrade({ always: true });
    await local.startService({ name: "harness" });
    const page = await app.open("/", { communities: [local] });
    const pubkey = await pagePubkey(page);
    // The desk is a pool session, which the directory mints for members only.
    await local.directorySeed({ members: [{ pubkey, displayName: "Ada" }] });
    await page.evaluate(() => (window.location.hash = "#/channels/zezi-voz"));
    await page.reload();

    const screen = page.getByTestId("zezi-voz-screen");
    await screen.waitFor(WAIT);
    expect(await page.getByTestId("zezi-voz-screen-title").textContent()).toBe("Ostra");
    expect(await screen.textContent()).toContain("Agent session · computer harness");
    expect(await page.getByTestId("channel-screen").count()).toBe(0);

    await local.harnessStreams({ open: 1, timeoutMs: 20_000 });
    await page.getByTestId("zezi-voz-composer-input").fill("Check the build");
    await page.getByTestId("zezi-voz-composer-send").click();
    const [turn] = await local.harnessRequests({ route: "POST /api/bots/:bot/messages", count: 1, timeoutMs: 20_000 });
    expect(turn?.params).toMatchObject({ bot: "ostra" });
    // With the member's effective role (on a community on this computer with no role chosen,
    // "admin"), not the harness's default "builder".
    expect(turn?.body).toEqual({ text: "Check the build", role: "admin", memberPubkey: pubkey });

    // The harness keeps its transcript (the member's task as it took it, then the agent's answer)
    // and pushes each entry to its stream.
    const entries = [
      { id: "u1", kind: "text", role: "user", text: "Check the build" },
      { id: "r1", kind: "text", role: "assistant", text: "The build is green." },
    ];
    await local.harnessSeed({ bots: [{ id: "ostra", name: "Ostra", title: "Community agent", messages: entries }] });
    await local.harnessPush({ events: entries.map((message) => ({ kind: "message", threadId: "ostra", message })) });
    await screen.getByText("The build is green.").waitFor(WAIT);
    // The task shows once, as the harness's row, and the agent is no longer at work.
    await expect.poll(() => screen.getByText("Check the build").count(), WAIT).toBe(1);
    await page.getByTestId("zezi-voz-working").waitFor({ state: "detached", ...WAIT });
    await page.context().close();
  });
});
