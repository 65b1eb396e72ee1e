// Skills and routines in Chromium on the chat rig, against the directory of a test tenant in remote
// mode (the page's own browser identity, browser fetch over TLS): an admin adds, toggles, edits and
// deletes a skill, schedules a routine on a custom cron in Los Angeles time and fires it; a member
// who is not an admin only reads; under the desk a run routine unfolds its trigger history, and a
// directory that drops its connections says so; on the Routines tab a routine is made from the
// trigger flyout, opened again and deleted, and a test run reaches the harness stand-in as a turn
// (the harness bot made first when it has none).
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startChatRig, type RunningChatRig } from "./support/chat-rig";
import { tenantBuildValues } from "./support/community";
import { createTenant, type Tenant } from "./support/tenant";
import type { RoutinesRigMount } from "./chat-rig/screens/routines";

const WAIT = { timeout: 15_000 };

describe("skills and routines against the test tenant", { timeout: 90_000 }, () => {
  let tenant: Tenant;
  let rig: RunningChatRig;
  let member: Awaited<ReturnType<RunningChatRig["open"]>>;
  beforeAll(async () => {
    tenant = await createTenant({ host: "routines.tavrin.test" });
    rig = await startChatRig([tenant], tenantBuildValues({ remote: true }));
  }, 180_000);
  afterAll(async () => {
    await rig?.close();
    await tenant?.close();
  });
  beforeEach(async () => {
    await tenant.reset();
    member = await rig.open({ communities: [tenant], screen: "routines", context: member?.context });
  });

  const testId = (page: Page, id: string) => page.getByTestId(id);
  const textOf = (page: Page, id: string) => testId(page, id).textContent(WAIT);
  const says = (page: Page, id: string, text: string) => expect.poll(() => testId(page, id).textContent(WAIT), WAIT).toBe(text);
  const mount = async (appRole: string, options: RoutinesRigMount, routines?: Record<string, unknown>[]) => {
    await tenant.directorySeed({ members: [{ pubkey: member.pubkey, appRole }], ...(routines ? { routines: { ostra: routines } } : {}) });
    // The screen installs its mount call once it has drawn; it may not have yet.
    await member.page.waitForFunction(() => window.routinesRig !== undefined, undefined, WAIT);
    await member.page.evaluate((given) => window.routinesRig!.mount(given), options);
    return member.page;
  };
  const skills = async () => (await tenant.directory()).skills.ostra as { id: string; name: string; content: string; connectorTypes: string[]; enabled: boolean }[];
  const routines = async () => (await tenant.directory()).routines.ostra as ({ id: string; lastStatus: string | null } & Record<string, unknown>)[];

  test("an admin adds a skill, switches it off, edits it and deletes it", async () => {
    const page = await mount("admin", { part: "settings", isAdmin: true });
    await testId(page, "settings-skills-empty").waitFor(WAIT);
    await testId(page, "settings-skill-name").fill("Triage");
    await testId(page, "settings-skill-content").fill("When reviewing pull requests:\n- Summarize the diff");
    await testId(page, "settings-skill-connector-github").check();
    await testId(page, "settings-skill-save").click();
    await says(page, "settings-agents-success", "Skill saved on the Host. Ostra loads it on the next turn.");
    const [added] = await skills();
    expect(added).toMatchObject({ name: "Triage", connectorTypes: ["github"], enabled: true });
    expect(await textOf(page, `settings-skill-${added!.id}`)).toBe("TriageTools: githubEditDelete");

    await page.getByRole("switch", { name: "Enable Triage" }).click();
    await expect.poll(async () => (await skills())[0]?.enabled).toBe(false);
    await expect.poll(() => page.getByRole("switch", { name: "Enable Triage" }).getAttribute("aria-checked")).toBe("false");

    await testId(page, `settings-skill-edit-${added!.id}`).click();
    await testId(page, "settings-skill-name").fill("PR triage");
    await testId(page, "settings-skill-connector-github").uncheck();
    await testId(page, "settings-skill-save").click();
    await expect.poll(async () => (await skills())[0]).toMatchObject({ name: "PR triage", connectorTypes: [], enabled: false });
    await expect.poll(() => testId(page, `settings-skill-${added!.id}`).textContent()).toBe("PR triageInstructions onlyEditDelete");

    await testId(page, `settings-skill-delete-${added!.id}`).click();
    await says(page, "settings-agents-success", "Skill removed.");
    await testId(page, "settings-skills-empty").waitFor(WAIT);
    expect(await skills()).toEqual([]);
  });

  test("an admin schedules a routine on a custom cron in Los Angeles time; Run now makes it Last run OK", async () => {
    const page = await mount("admin", { part: "settings", isAdmin: true });
    await testId(page, "settings-routines-empty").waitFor(WAIT);
    await testId(page, "settings-routine-name").fill("Standup digest");
    await testId(page, "settings-routine-schedule-preset").selectOption("custom-cron");
    await testId(page, "settings-routine-cron").fill("30 8 * * 1-5");
    await testId(page, "settings-routine-timezone").selectOption("America/Los_Angeles");
    await testId(page, "settings-routine-prompt").fill("Post the standup digest.");
    await testId(page, "settings-routine-save").click();
    await says(page, "settings-agents-success", "Routine saved. The Host scheduler will wake Ostra on cron.");
    const [create] = await tenant.directoryRequests({ route: "POST /bots/:bot/routines" });
    expect(JSON.parse(create!.body!)).toEqual({ name: "Standup digest", cronExpr: "30 8 * * 1-5", prompt: "Post the standup digest.", timezone: "America/Los_Angeles" });
    expect(create!.headers["x-platform-pubkey"]).toBe(member.pubkey);

    const [routine] = await routines();
    await expect.poll(() => testId(page, `settings-routine-badge-${routine!.id}`).textContent()).toBe("Scheduled");
    await testId(page, `settings-routine-run-${routine!.id}`).click();
    await says(page, "settings-agents-success", "Routine fired on the Host (presenter-api). No laptop required.");
    await expect.poll(() => testId(page, `settings-routine-badge-${routine!.id}`).textContent()).toBe("Last run OK");
    expect((await routines())[0]!.lastStatus).toBe("success");
  });

  test("a member who is not an admin sees the extra line, the badges and no controls", async () => {
    const page = await mount("sales", { part: "settings", isAdmin: false }, [
      { id: "r-failed", name: "Nightly", cronExpr: "0 2 * * *", prompt: "p", timezone: "UTC", enabled: true, lastStatus: "error", lastRunAt: "2025-03-05T02:00:00Z", lastError: "timeout" },
    ]);
    expect(await textOf(page, "settings-routine-badge-r-failed")).toBe("Last run failed");
    expect(await page.getByText("Only community admins can edit skills or routines. You can review what is configured below.").count()).toBe(1);
    expect(await page.getByRole("switch").count()).toBe(0);
    expect(await page.getByRole("button").count()).toBe(0);
    expect(await testId(page, "settings-agent-routine-form").count()).toBe(0);
  });

  test("under the desk a run routine unfolds its history; a directory that drops the connection says so", async () => {
    const ran = "2025-03-05T14:07:00.000Z";
    const page = await mount("sales", { part: "history" }, [
      { id: "r-ran", name: "Digest", cronExpr: "0 9 * * 1-5", prompt: "p", timezone: "UTC", enabled: true, lastStatus: "success", lastRunAt: ran },
      { id: "r-new", name: "Sweep", cronExpr: "0 0 31 2 *", prompt: "p", timezone: "UTC", enabled: false },
    ]);
    expect(await testId(page, "bot-routines-list").getAttribute("data-bot-slug")).toBe("ostra");
    await testId(page, "routine-row-r-ran").click();
    expect(await testId(page, "routine-trigger-stamp-r-ran").getAttribute("data-at", WAIT)).toBe(ran);
    await testId(page, "routine-row-r-new").press("Enter");
    expect(await textOf(page, "routine-trigger-empty-r-new")).toBe("No triggers yet");
    expect(await testId(page, "routine-trigger-history-r-ran").count()).toBe(0);

    await tenant.directorySwitch({ down: true });
    await page.evaluate((given) => window.routinesRig!.mount(given), { part: "history", botId: "helper" } satisfies RoutinesRigMount);
    expect(await textOf(page, "bot-routines-error")).toBe("Could not reach the community Host. Check your connection and retry.");
    await tenant.directorySwitch({ down: false });
  });

  test("on the Routines tab a routine is made from the trigger flyout, opened again and deleted", async () => {
    const page = await mount("admin", { part: "tab" });
    await testId(page, "bot-routines-empty-create").click(WAIT);
    expect(await textOf(page, "routine-form-test-run-hint")).toBe(
      "Computer desk is not ready yet — wait for an isolated pool session or check compute settings.",
    );
    expect(await testId(page, "routine-form-test-run").isDisabled()).toBe(true);
    await testId(page, "routine-form-name").fill("Weekly sweep");
    await testId(page, "routine-form-instruction").fill("Close stale issues.");
    await testId(page, "routine-trigger-control").hover();
    await testId(page, "routine-trigger-kind-schedule").hover();
    await testId(page, "routine-trigger-schedule-weekly").click();
    await testId(page, "routine-trigger-menu").waitFor({ state: "detached", ...WAIT });
    expect(await textOf(page, "routine-trigger-control")).toBe("On a schedule · Weekly (Monday 9:00) · Eastern (Detroit)");
    await testId(page, "routine-form-save").click();
    // A saved routine closes the form.
    await testId(page, "bot-routines-list").waitFor(WAIT);
    const [saved] = await routines();
    expect(saved).toMatchObject({ name: "Weekly sweep", cronExpr: "0 9 * * 1", prompt: "Close stale issues.", timezone: "America/Detroit", enabled: true });
    await testId(page, `routine-row-${saved!.id}`).click(WAIT);
    expect(await testId(page, "routine-form-name").inputValue()).toBe("Weekly sweep");
    await testId(page, "routine-form-delete").click();
    await testId(page, "routine-form-delete-confirm").click();
    await testId(page, "bot-routines-empty").waitFor(WAIT);
    expect(await routines()).toEqual([]);
  });

  test("a test run on a ready desk makes the harness bot it lacks and sends the routine as a turn of the member", async () => {
    await tenant.startService({ name: "harness" });
    await tenant.harnessSeed({ bots: [] });
    const page = await mount("admin", { part: "tab", desk: { sendReady: true, deskReady: true, harnessUrl: `${tenant.origin}/computer` } }, [
      { id: "r-digest", name: "Inbox digest", cronExpr: "0 9 * * 1-5", prompt: "Summarise the inbox.", timezone: "UTC", enabled: true },
    ]);
    await testId(page, "routine-row-r-digest").click(WAIT);
    expect(await testId(page, "routine-form-test-run-hint").count()).toBe(0);
    await testId(page, "routine-form-test-run").click();
    await says(page, "routine-form-run-message", "Test run sent to the bot.");
    const harness = await tenant.harness();
    expect(harness.bots.map((b) => [b.name, b.title, b.description])).toEqual([["Ostra", "Ostra", "Primary harness agent for routine test runs."]]);
    expect(harness.turns.map((t) => [t.botId, t.body])).toEqual([
      [harness.bots[0]!.id, { text: "[Routine: Inbox digest]\n\nSummarise the inbox.", role: "builder", memberPubkey: member.pubkey }],
    ]);
  });
});
