// The shell's actions in Chromium on the application page (built as shipped with the remote-mode
// test values), against a remote-mode test community: opening conversations that race each
// other, and an invite made from the new-message screen.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { pagePubkey, startAppPage, type RunningAppPage } from "./support/app-page";
import type { Tenant } from "./support/tenant";

const WAIT = { timeout: 20_000 };

let rig: RunningAppPage;
let a: Tenant;
let page: Page;
let me: string;

const hash = () => page.evaluate(() => window.location.hash);

beforeAll(async () => {
  rig = await startAppPage(["actions.tavrin.test", "actions-b.tavrin.test"]);
  a = rig.a;
  page = await rig.open("/");
  me = await pagePubkey(page);
  await a.directorySeed({
    members: [
      { pubkey: me, email: "ada@ex.com", displayName: "Ada Quill", appRole: "admin" },
      { pubkey: "bob", email: "bob@ex.com", displayName: "Bob Stone", appRole: "builder" },
    ],
  });
  await a.makeGroup({ id: "crew", name: "crew", owner: "bob", members: ["carol"] });
  await page.reload();
  await page.getByTestId("app-sidebar").waitFor(WAIT);
  await page.getByTestId("channel-row-crew").waitFor(WAIT);
}, 180_000);
afterAll(async () => {
  await page?.context().close();
  await rig?.close();
});

describe("opening conversations", { timeout: 90_000 }, () => {
  test("the built-in agent chosen, then a channel before the agent's direct channel is confirmed: both end on the channel", async () => {
    await a.okFault({ target: "event", kind: 41010, action: "delay", ms: 3_000 });
    await page.getByTestId("bot-row-ostra").click();
    const [request] = await a.frames({ dir: "in", kind: 41010, pubkey: me, count: 1, timeoutMs: 20_000 });
    await page.getByTestId("channel-row-crew").click();
    await page.waitForFunction(() => window.location.hash === "#/channels/crew", undefined, WAIT);

    // The agent's channel arrives: it is kept for the agent's conversation, but stays inactive.
    await a.frames({ dir: "out", type: "OK", id: request!.id, count: 1, timeoutMs: 20_000 });
    const agentChannel = await page.waitForFunction(
      () => (JSON.parse(localStorage.getItem("platform-seed-relay-channel-map") ?? "{}") as Record<string, string>)["zezi-voz"],
      undefined,
      WAIT,
    );
    const channelId = (await agentChannel.jsonValue()) as string;
    await page.waitForTimeout(1_000);
    const asked = (await a.frames({ dir: "in", type: "REQ", subPrefix: "platform-messages:", since: request!.seq })).map((f) => f.sub);
    expect(asked).not.toContain(`platform-messages:${channelId}`);
    expect(await hash()).toBe("#/channels/crew");
    await page.getByTestId("channel-composer-input").waitFor(WAIT);
  });
});

describe("inviting from the new-message screen", { timeout: 90_000 }, () => {
  test("an address nobody has: the invite form with it, the tenant's code shown and its join link copied", async () => {
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: rig.server.origin });
    await page.getByTestId("dm-list-add").click();
    await page.getByTestId("new-message-screen").waitFor(WAIT);
    await page.getByTestId("new-dm-to").fill("nia@ex.com");
    expect(await page.getByTestId("new-dm-invite").textContent()).toBe("Invite new user");
    await page.getByTestId("new-dm-invite").click();
    const email = page.getByTestId("invite-new-user-email");
    expect(await email.inputValue()).toBe("nia@ex.com");
    await page.getByTestId("invite-new-user-first-name").fill("Nia");
    await page.getByTestId("invite-new-user-last-name").fill("Oduya");
    await page.getByTestId("invite-new-user-role").selectOption("support");
    await page.getByTestId("invite-new-user-submit").click();

    await page.getByTestId("invite-new-user-sent").waitFor(WAIT);
    const invite = (await a.directory()).invites.find((i) => i.email === "nia@ex.com");
    expect(invite?.appRole).toBe("support");
    expect(await page.getByTestId("invite-new-user-code").textContent()).toBe(invite!.code);
    await page.getByTestId("invite-new-user-copy-link").click();
    await page.waitForFunction(() => document.querySelector('[data-testid="invite-new-user-copy-link"]')?.textContent === "Copied", undefined, WAIT);
    const link = new URL(await page.evaluate(() => navigator.clipboard.readText()));
    expect([link.pathname, link.searchParams.get("code"), link.searchParams.get("host")]).toEqual(["/join", invite!.code, a.host]);

    // A second invite for the same address is refused by the directory, in its words.
    await page.getByTestId("invite-new-user-done").click();
    await page.getByTestId("new-dm-invite").click();
    await page.getByTestId("invite-new-user-first-name").fill("Nia");
    await page.getByTestId("invite-new-user-last-name").fill("Oduya");
    await page.getByTestId("invite-new-user-submit").click();
    expect(await page.getByTestId("invite-new-user-error").textContent()).toBe("A pending invite already exists for this email.");
    await page.keyboard.press("Escape");
    await page.getByTestId("invite-new-user-modal").waitFor({ state: "detached", ...WAIT });
  });
});
