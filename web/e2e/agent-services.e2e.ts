// The presenter and harness clients in Chromium on the chat rig against the test tenant's
// stand-ins, over the browser's own transports: pushed events show once (one cut across two
// writes), a dropped stream comes back after 3 s, a join that needs approval shows the card and
// Allow records the decision and retries the join with the approval's id and the grant, a
// connector approval retries the action and later turns carry the connector; a turn's approval
// answered (held by the stand-in) after the member opened another bot waits for its own bot's
// page; an allow the presenter answers "denied" grants nothing; the harness's stream, its desk
// picture and a stub desk that is never asked for one.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startChatRig, type OpenedChatRig, type RunningChatRig } from "./support/chat-rig";
import { tenantBuildValues } from "./support/community";
import { createTenant, type Tenant } from "./support/tenant";
import type { ServicesRigMount, ServicesRigState } from "./chat-rig/screens/services";

const WAIT = { timeout: 15_000 };

describe("agent services against the test tenant", { timeout: 90_000 }, () => {
  let tenant: Tenant;
  let rig: RunningChatRig;
  let member: OpenedChatRig;
  beforeAll(async () => {
    tenant = await createTenant();
    rig = await startChatRig([tenant], tenantBuildValues());
  }, 180_000);
  afterAll(async () => {
    await rig?.close();
    await tenant?.close();
  });
  beforeEach(async () => {
    await member?.page.close();
    await tenant.reset();
    await tenant.startService({ name: "presenter" });
    await tenant.startService({ name: "harness" });
    member = await rig.open({ communities: [tenant], screen: "services", context: member?.context });
  });

  const mount = async (options: ServicesRigMount) => {
    await member.page.waitForFunction(() => window.servicesRig !== undefined, undefined, WAIT);
    await member.page.evaluate((given) => window.servicesRig!.mount(given), options);
    return member.page;
  };
  const read = (page: Page) => page.evaluate(() => window.servicesRig!.read()) as Promise<ServicesRigState>;
  const joins = () => tenant.presenterRequests({ route: "POST /api/bots/:bot/computer/join" });
  // The tests share one browser profile: the grants an earlier test gave are on this device.
  const forgetApprovals = () => member.page.evaluate(() => localStorage.removeItem("platform.agent-approvals.v1"));

  test("a pushed event shows once, also when cut across two writes; a dropped stream is back 3 s later", async () => {
    const page = await mount({ botId: "scout" });
    await page.getByTestId("rig-presenter-bot-scout").waitFor(WAIT);
    await expect.poll(() => page.getByTestId("rig-presenter").getAttribute("data-stream"), WAIT).toBe("true");
    await tenant.presenterStreams({ open: 1, timeoutMs: 10_000 });

    const message = { kind: "message", threadId: "scout", message: { id: "m-split", role: "bot", text: "Found three leads" } };
    const framed = `data: ${JSON.stringify(message)}\n\n`;
    await tenant.presenterPush({ event: message, split: [Math.floor(framed.length / 2)] });
    await tenant.presenterPush({ event: message });
    await expect.poll(() => page.getByTestId("rig-presenter-bot-scout").getAttribute("data-messages"), WAIT).toBe("1");
    await tenant.presenterPush({ event: { kind: "bot", bot: { id: "scout", name: "Scout Prime" } }, split: [12] });
    await expect.poll(() => page.getByTestId("rig-presenter-bot-scout").textContent(), WAIT).toBe("Scout Prime");
    const state = await read(page);
    expect(state.presenter.selectedBot?.messages.map((m) => m.id)).toEqual(["m-split"]);

    const dropped = Date.now();
    expect(await tenant.presenterDrop()).toEqual({ dropped: 1 });
    await expect.poll(() => page.getByTestId("rig-presenter").getAttribute("data-stream"), WAIT).toBe("false");
    const back = await tenant.presenterStreams({ open: 1, timeoutMs: 10_000 });
    expect(Date.now() - dropped).toBeGreaterThanOrEqual(2_900);
    expect(back.opened).toBe(2);
    await expect.poll(() => page.getByTestId("rig-presenter").getAttribute("data-stream"), WAIT).toBe("true");
  });

  test("a join that needs approval: the card, Allow recorded, the join retried with the approval id and the grant", async () => {
    await tenant.presenterSet({ joinNeedsApproval: true });
    const page = await mount({ botId: "scout" });
    const card = page.getByTestId("agent-approval-card");
    await card.waitFor(WAIT);
    expect(await card.getAttribute("data-approval-kind")).toBe("computer");
    expect(await page.getByTestId("rig-presenter-desk").textContent()).toBe("no desk");
    const [first] = await joins();
    expect(first?.body).toEqual({ memberPubkey: member.pubkey, knownGrant: false });
    expect(first?.headers["x-community-host"]).toBe(tenant.host);

    await page.getByTestId("agent-approval-allow").click();
    await card.waitFor({ state: "detached", ...WAIT });
    const { approvals } = await tenant.presenter();
    expect(approvals.map((a) => [a.kind, a.status])).toEqual([["computer", "allowed"]]);
    const [, retried] = await tenant.presenterRequests({ route: "POST /api/bots/:bot/computer/join", count: 2 });
    expect(retried?.body).toEqual({ memberPubkey: member.pubkey, approvalId: approvals[0]!.id, knownGrant: true });
    await expect.poll(() => page.getByTestId("rig-presenter-desk").textContent(), WAIT).toMatch(/\/computer\/desk\/scout\/vnc\.html$/);
  });

  test("a connector approval from a turn: Allow retries the action with its id, and the next turn carries the connector", async () => {
    await tenant.presenterSet({ turnNeedsApproval: { kind: "connector", connectorId: "github", action: "write", times: 1 } });
    const page = await mount({ botId: "scout" });
    await page.getByTestId("rig-presenter-bot-scout").waitFor(WAIT);
    expect(await page.evaluate(() => window.servicesRig!.sendTurn("Open a pull request", { channelId: "ch-1" }))).toBeNull();
    const card = page.getByTestId("agent-approval-card");
    await card.waitFor(WAIT);
    expect(await card.getAttribute("data-approval-kind")).toBe("connector");

    await page.getByTestId("agent-approval-allow").click();
    await card.waitFor({ state: "detached", ...WAIT });
    const [action] = await tenant.presenterRequests({ route: "POST /api/bots/:bot/connector-actions", count: 1 });
    const approval = (await tenant.presenter()).approvals[0]!;
    expect(approval.status).toBe("allowed");
    expect(action?.body).toEqual({ connectorId: "github", action: "write", approvalId: approval.id, knownGrant: true });
    expect((await tenant.presenter()).connectorActions).toHaveLength(1);

    expect(await page.evaluate(() => window.servicesRig!.sendTurn("Now merge it"))).toBeNull();
    const turns = (await tenant.presenter()).turns.map((t) => t.body);
    expect(turns).toEqual([
      { text: "Open a pull request", memberPubkey: member.pubkey, channelId: "ch-1" },
      { text: "Now merge it", memberPubkey: member.pubkey, knownGrants: ["github"] },
    ]);
  });

  test("a turn's approval answered after the member opened another bot waits on its own bot's page; Allow there grants that bot", async () => {
    await tenant.presenterSeed({ bots: [{ id: "scout", name: "Scout" }, { id: "rex", name: "Rex" }] });
    await tenant.presenterSet({ turnNeedsApproval: { kind: "connector", connectorId: "github", action: "write", times: 1 } });
    const held = await tenant.presenterScript({ route: "POST /api/bots/:bot/messages", hold: true, times: 1 });
    await forgetApprovals();
    const page = await mount({ botId: "scout" });
    await page.getByTestId("rig-presenter-bot-rex").waitFor(WAIT);
    await page.evaluate(() => {
      (window as { turn?: Promise<string | null> }).turn = window.servicesRig!.sendTurn("Open a pull request");
    });
    await tenant.presenterRequests({ route: "POST /api/bots/:bot/messages", count: 1, timeoutMs: 10_000 });

    await page.evaluate(() => window.servicesRig!.select("rex"));
    await expect.poll(async () => (await read(page)).presenter.selectedBot?.id, WAIT).toBe("rex");
    await tenant.presenterRelease({ id: held.id });
    expect(await page.evaluate(() => (window as { turn?: Promise<string | null> }).turn)).toBeNull();
    const stored = () => page.evaluate(() => localStorage.getItem("platform.agent-approvals.v1") ?? "");
    await expect.poll(stored, WAIT).toContain('"botId":"scout"');
    expect((await read(page)).presenter.pendingApproval).toBeNull();
    expect(await page.getByTestId("agent-approval-card").count()).toBe(0);

    await page.evaluate(() => window.servicesRig!.select("scout"));
    const card = page.getByTestId("agent-approval-card");
    await card.waitFor(WAIT);
    await page.getByTestId("agent-approval-allow").click();
    await card.waitFor({ state: "detached", ...WAIT });
    const [decided] = await tenant.presenterRequests({ route: "POST /api/bots/:bot/approvals/:approval/decide", count: 1 });
    const [approval] = (await tenant.presenter()).approvals;
    expect([decided?.params.bot, approval?.botId, approval?.status]).toEqual(["scout", "scout", "allowed"]);
    const [action] = await tenant.presenterRequests({ route: "POST /api/bots/:bot/connector-actions", count: 1 });
    expect(action?.params.bot).toBe("scout");
  });

  test("an Allow the presenter answers \"denied\" is no grant: the card stays, the join is not retried, no later join claims a grant", async () => {
    await tenant.presenterSet({ joinNeedsApproval: true });
    await forgetApprovals();
    const page = await mount({ botId: "scout" });
    const card = page.getByTestId("agent-approval-card");
    await card.waitFor(WAIT);
    const [pending] = (await tenant.presenter()).approvals;
    await tenant.presenterScript({ route: "POST /api/bots/:bot/approvals/:approval/decide", status: 200, body: { approval: { ...pending, status: "denied" } } });

    await page.getByTestId("agent-approval-allow").click();
    await tenant.presenterRequests({ route: "POST /api/bots/:bot/approvals/:approval/decide", count: 1, timeoutMs: 10_000 });
    await expect.poll(() => page.getByTestId("agent-approval-allow").isEnabled(), WAIT).toBe(true);
    expect(await card.count()).toBe(1);
    expect(await page.evaluate(() => localStorage.getItem("platform.agent-approvals.v1") ?? "")).toContain('"grants":[]');
    // Nothing was retried with the approval's id, and no join, this one's or a later one's (the
    // page opened again), claims a grant.
    const again = await mount({ botId: "scout" });
    await again.getByTestId("agent-approval-card").waitFor(WAIT);
    const later = await tenant.presenterRequests({ route: "POST /api/bots/:bot/computer/join", count: 2, timeoutMs: 10_000 });
    expect(later.map((j) => j.body)).toEqual(later.map(() => ({ memberPubkey: member.pubkey, knownGrant: false })));
  });

  test("the harness: its stream merges once and comes back after a drop; the desk's picture, none for a stub", async () => {
    const harnessUrl = `${tenant.origin}/computer`;
    const page = await mount({ harnessUrl });
    await page.getByTestId("rig-harness-bot-ostra").waitFor(WAIT);
    await tenant.harnessStreams({ open: 1, timeoutMs: 10_000 });
    await expect.poll(() => page.getByTestId("rig-harness").getAttribute("data-stream"), WAIT).toBe("true");
    const message = { kind: "message", threadId: "ostra", message: { id: "h1", text: "On it" } };
    await tenant.harnessPush({ events: [message, message], split: [15] });
    await expect.poll(() => page.getByTestId("rig-harness-bot-ostra").getAttribute("data-messages"), WAIT).toBe("1");
    await tenant.harnessPush({ event: { kind: "computer", state: "waking" } });
    await expect.poll(() => page.getByTestId("rig-harness").getAttribute("data-desk"), WAIT).toBe("working");
    expect(await page.getByTestId("rig-harness-screenshot").getAttribute("src", WAIT)).toMatch(/^data:image\/png;base64,/);

    await tenant.harnessDrop();
    await tenant.harnessStreams({ open: 0, timeoutMs: 5_000 });
    const back = await tenant.harnessStreams({ open: 1, timeoutMs: 10_000 });
    expect(back.opened).toBe(2);

    await tenant.harnessSet({ health: "stub" });
    const stubPage = await mount({ harnessUrl });
    await expect.poll(async () => (await read(stubPage)).harness.health?.stub, WAIT).toBe(true);
    const since = Date.now();
    await new Promise((resolve) => setTimeout(resolve, 9_000));
    expect(await tenant.harnessRequests({ route: "POST /api/bots/:bot/computer/screenshot", since })).toEqual([]);
    expect(await stubPage.getByTestId("rig-harness-screenshot").count()).toBe(0);
  });
});
