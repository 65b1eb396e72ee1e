// The live chat model in Chromium on the chat rig, against test tenants: a second member (bob) is
// played through the tenant's control API. A loopback community gets its default channel; another
// member's message, an own message (once, whatever the relay echoes), a refused send, a reaction and
// its deletion, an agent's streamed reply; then two remote communities, switched back and forth.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { fixtures } from "../../test/tenant/index.mjs";
import { startChatRig, waitForChatRig, type RunningChatRig } from "./support/chat-rig";
import { tenantBuildValues } from "./support/community";
import { createTenant, type Tenant } from "./support/tenant";

type Json = Record<string, unknown>;
type Message = { id: string; pubkey: string; content: string };

const messages = (s: Json) => s.messages as Message[];
const texts = (page: Page, id: string) => page.locator(`[data-testid="${id}"]`).allTextContents();

describe("live chat model on a loopback community", () => {
  let tenant: Tenant;
  let rig: RunningChatRig;
  beforeAll(async () => {
    tenant = await createTenant();
    rig = await startChatRig([tenant], tenantBuildValues());
  }, 180_000);
  afterAll(async () => {
    await rig?.close();
    await tenant?.close();
  });

  test("login, default channel, bob's message, own echo once, refused send, reaction and deletion, agent stream", async () => {
    const { page, pubkey } = await rig.open({ communities: [tenant] });
    // No channel at all on a loopback tenant: "general" is made and opened.
    const ready = await waitForChatRig(page, (s) => s.connectionState === "connected" && s.activeChannelId && !s.messagesLoading);
    const general = ready.activeChannelId as string;
    expect(ready.channels).toEqual([{ id: general, name: "general", about: "General default channel", visibility: "open", channelType: "group", createdBy: pubkey }]);
    const groups = await tenant.groups();
    expect(groups.find((g) => g.id === general)?.members).toMatchObject({ [pubkey]: "owner" });

    await tenant.publish({ as: "bob", kind: 9, content: "hello from bob", tags: [["h", general]] });
    await page.waitForSelector('[data-testid="rig-message"]:has-text("hello from bob")');

    await page.fill('[data-testid="rig-send-input"]', "  my own words ");
    await page.click('[data-testid="rig-send"]');
    await waitForChatRig(page, (s) => messages(s).some((m) => m.content === "my own words"));
    // The relay's copy on the open subscription arrives too; still one row.
    await tenant.frames({ dir: "out", type: "EVENT", kind: 9, count: 2, sub: `platform-messages:${general}` });
    await page.waitForTimeout(300);
    expect((await texts(page, "rig-message")).filter((t) => t.startsWith("my own words"))).toHaveLength(1);

    await tenant.okFault({ target: "event", kind: 9, action: "refuse", message: "blocked: slow down" });
    await page.fill('[data-testid="rig-send-input"]', "refused words");
    await page.click('[data-testid="rig-send"]');
    expect(await page.locator('[data-testid="rig-error"]').textContent({ timeout: 10_000 })).toBe("blocked: slow down");
    expect((await texts(page, "rig-message")).some((t) => t.includes("refused words"))).toBe(false);

    const own = messages(await waitForChatRig(page, () => true)).find((m) => m.content === "my own words")!;
    const { event: like } = await tenant.publish({ as: "bob", kind: 7, content: "+", tags: [["e", own.id], ["h", general], ["k", "9"]] });
    await page.waitForSelector(`[data-testid="rig-reaction"][data-reaction-id="${like.id}"]`);
    // Carol cannot withdraw bob's reaction; bob can.
    await tenant.publish({ as: "carol", kind: 5, content: "", tags: [["e", like.id], ["h", general]] });
    await page.waitForTimeout(300);
    expect(await page.locator(`[data-testid="rig-reaction"][data-reaction-id="${like.id}"]`).count()).toBe(1);
    await tenant.publish({ as: "bob", kind: 5, content: "", tags: [["e", like.id], ["h", general]] });
    await page.waitForSelector(`[data-testid="rig-reaction"][data-reaction-id="${like.id}"]`, { state: "detached" });

    await tenant.agentReply({ group: general, tokens: ["Thinking", " about", " it"], intervalMs: 250, final: "Here is my answer.", author: "Ostra" });
    await page.waitForSelector('[data-testid="rig-stream"]:has-text("Thinking about")');
    await page.waitForSelector('[data-testid="rig-message"]:has-text("Here is my answer.")');
    await page.waitForSelector('[data-testid="rig-stream"]', { state: "detached" });
    const last = messages(await waitForChatRig(page, () => true)).at(-1)!;
    expect([last.content, last.pubkey]).toEqual(["Here is my answer.", fixtures.localAgent.publicKey]);
  });
});

describe("live chat model across two remote communities", () => {
  let a: Tenant;
  let b: Tenant;
  let rig: RunningChatRig;
  beforeAll(async () => {
    [a, b] = await Promise.all([createTenant({ host: "rig-a.tavrin.test" }), createTenant({ host: "rig-b.tavrin.test" })]);
    rig = await startChatRig([a, b], tenantBuildValues({ remote: true }));
  }, 180_000);
  afterAll(async () => {
    await rig?.close();
    await Promise.all([a?.close(), b?.close()]);
  });

  test("nothing of A shows in B; back in A its channels and messages are there at once", async () => {
    const { page, pubkey } = await rig.open({ communities: [a, b] });
    await waitForChatRig(page, (s) => s.connectionState === "connected" && s.channelsLoading === false);
    await a.makeGroup({ id: "a-general", name: "a-general", owner: "alice", members: [pubkey, "bob"] });
    await b.makeGroup({ id: "b-general", name: "b-general", owner: "alice", members: [pubkey, "bob"] });
    await a.publish({ as: "bob", kind: 9, content: "only in A", tags: [["h", "a-general"]] });
    await waitForChatRig(page, (s) => (s.channels as Json[]).length === 1);
    // No default channel is made on a public host, and the live group became the open one.
    await page.click('[data-testid="rig-channel"]');
    await waitForChatRig(page, (s) => messages(s).some((m) => m.content === "only in A"));

    await page.evaluate((origin) => window.chatRig!.switchCommunity(origin), b.origin);
    const inB = await waitForChatRig(page, (s) => s.boundTenantUrl === b.url && s.connectionState === "connected" && s.channelsLoading === false);
    expect((inB.channels as Json[]).map((c) => c.id)).toEqual(["b-general"]);
    expect(JSON.stringify(inB)).not.toContain("only in A");
    expect(JSON.stringify(inB)).not.toContain("a-general");

    // The first state the page shows for A again is the one it left, before the relay answers.
    const back = await page.evaluate(
      async ([origin, url]) => {
        window.chatRig!.switchCommunity(origin);
        while (window.chatRig!.tenantUrl !== url) await new Promise((r) => requestAnimationFrame(r));
        return window.chatRig!.state();
      },
      [a.origin, a.url] as const,
    );
    expect((back.channels as Json[]).map((c) => c.id)).toEqual(["a-general"]);
    expect(back.activeChannelId).toBe("a-general");
    expect(messages(back).map((m) => m.content)).toEqual(["only in A"]);
    expect(back.channelsLoading).toBe(false);
  });
});
