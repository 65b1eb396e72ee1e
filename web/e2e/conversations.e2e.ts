// The conversation model on the chat rig against a remote-mode test tenant: a direct message from
// another member notifies once (Chromium's notifications granted and recorded by an init script)
// and counts as unread until the conversation is viewed; the read cursor reaches the directory and
// comes back from it after a reload; a default stream and the agent's conversation get their relay
// channels on first use.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { fixtures } from "../../test/tenant/index.mjs";
import { startChatRig, type RunningChatRig } from "./support/chat-rig";
import { tenantBuildValues } from "./support/community";
import { createTenant, type Tenant } from "./support/tenant";

const WAIT = { timeout: 20_000 };
const CURSORS_KEY = "platform-conversation-last-read";

let tenant: Tenant;
let rig: RunningChatRig;

beforeAll(async () => {
  tenant = await createTenant({ host: "conv.tavrin.test" });
  rig = await startChatRig([tenant], tenantBuildValues({ remote: true }));
}, 180_000);
afterAll(async () => {
  await rig?.close();
  await tenant?.close();
});
beforeEach(async () => {
  await tenant.reset();
});

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const row = (page: Page, id: string) => page.locator(`[data-testid="rig-conv-${id}"]`);

/** Chromium's notifications granted, and every one shown kept in `window.__shown`. */
async function recordNotifications(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const shown: { title: string; body: string }[] = [];
    (window as unknown as { __shown: typeof shown }).__shown = shown;
    class RecordedNotification {
      static permission = "granted";
      static requestPermission() {
        return Promise.resolve("granted");
      }
      constructor(title: string, options?: { body?: string }) {
        shown.push({ title, body: options?.body ?? "" });
      }
      close() {}
    }
    Object.defineProperty(window, "Notification", { value: RecordedNotification, configurable: true, writable: true });
  });
}

const shownNotifications = (page: Page) => page.evaluate(() => (window as unknown as { __shown: { title: string; body: string }[] }).__shown);

/** The member's key first (the context keeps the browser identity), so the directory knows the member. */
async function openAsMember(): Promise<{ page: Page; context: BrowserContext; pubkey: string }> {
  const first = await rig.open({ communities: [tenant], screen: "conversations" });
  const pubkey = first.pubkey;
  await first.page.close();
  await tenant.directorySeed({ members: [{ pubkey, appRole: "member", appStatus: "active" }] });
  const opened = await rig.open({ communities: [tenant], screen: "conversations", context: first.context, setup: recordNotifications });
  await opened.page.waitForSelector('[data-testid="rig-conv-connection"]:text("connected")', WAIT);
  return { ...opened, pubkey };
}

describe("conversations on the live model", { timeout: 120_000 }, () => {
  test("a direct message notifies once with its label, is unread until viewed, and its cursor lives in the directory", async () => {
    const { page, pubkey } = await openAsMember();
    await tenant.publish({ as: "alice", kind: 0, content: JSON.stringify({ name: "alice", display_name: "Alice Moreau" }) });
    await tenant.makeGroup({ id: "dm-alice", name: "dm", channelType: "dm", visibility: "private", owner: "alice", members: ["alice", pubkey] });
    await page.waitForSelector('[data-testid="rig-conv-dm-alice"]:text("Alice Moreau")', WAIT);

    // Later than the connection's second, so it is neither history nor read by the implicit cut-off.
    await sleep(1_100);
    const sent = await tenant.publish({ as: "alice", kind: 9, content: "psst, the draft is up", tags: [["h", "dm-alice"]] });
    await page.waitForSelector('[data-testid="rig-conv-dm-alice"][data-unread="1"]', WAIT);
    await page.waitForFunction(() => (window as unknown as { __shown: unknown[] }).__shown.length > 0, undefined, WAIT);
    await sleep(500);
    expect(await shownNotifications(page)).toEqual([{ title: "Alice Moreau", body: "psst, the draft is up" }]);

    await row(page, "dm-alice").click();
    await page.waitForSelector('[data-testid="rig-conv-dm-alice"][data-unread="0"]', WAIT);
    const createdAt = sent.event.created_at;
    await tenant.directoryRequests({ route: "PUT /conversation-read", count: 1, timeoutMs: 10_000 });
    await sleep(500);
    // Read up to its newest message, or up to the moment it was opened when its history was still on the way.
    const puts = (await tenant.directoryRequests({ route: "PUT /conversation-read" })).map(
      (request) => JSON.parse(String(request.body)) as { conversationId: string; lastReadAt: number },
    );
    const cursor = puts.at(-1)!;
    expect(puts.every((put) => put.conversationId === "dm-alice")).toBe(true);
    expect(cursor.lastReadAt).toBeGreaterThanOrEqual(createdAt);
    expect((await tenant.directory()).readCursors[pubkey]).toEqual({ "dm-alice": cursor.lastReadAt });

    // This device forgets (and views nothing, which would read the conversation anew); the
    // directory tells it again after a reload.
    await page.evaluate((key) => {
      window.chatRigConversations!.view(null);
      localStorage.removeItem(key);
    }, CURSORS_KEY);
    await page.reload();
    await page.waitForFunction(
      ([key, member, at]) => {
        const stored = JSON.parse(localStorage.getItem(key) ?? "{}") as Record<string, Record<string, Record<string, number>>>;
        return Object.values(stored[member] ?? {}).some((cursors) => cursors["dm-alice"] === at);
      },
      [CURSORS_KEY, pubkey, cursor.lastReadAt] as const,
      WAIT,
    );
    expect((await tenant.directoryRequests({ route: "GET /conversation-read" })).length).toBeGreaterThanOrEqual(2);

    // The address names the conversation viewed, and a reload keeps it.
    await row(page, "dm-alice").click();
    await page.reload();
    await page.waitForSelector('[data-testid="rig-conv-viewed"]:text("dm-alice")', WAIT);
    expect(await row(page, "dm-alice").getAttribute("data-viewed")).toBe("true");
  });

  test("the default stream and the agent's conversation get their relay channels on first use", async () => {
    const { page } = await openAsMember();
    const send = (id: string, text: string) => page.evaluate(([to, body]) => window.chatRigConversations!.send(to, body), [id, text] as const);

    await send("seed-general", "hello everyone");
    await send("seed-general", "and again");
    const created = await tenant.events({ filter: { kinds: [9007] }, count: 1, timeoutMs: 10_000 });
    expect(created.filter((event) => event.tags.some((tag) => tag[0] === "name" && tag[1] === "general"))).toHaveLength(1);
    const generalId = created[0]!.tags.find((tag) => tag[0] === "h")![1]!;
    const messages = await tenant.events({ filter: { kinds: [9], "#h": [generalId] }, count: 2, timeoutMs: 10_000 });
    expect(messages.map((event) => event.content).sort()).toEqual(["and again", "hello everyone"]);
    expect(await tenant.events({ filter: { kinds: [9007] } })).toHaveLength(1);
    await page.waitForSelector(`[data-testid="rig-conv-${generalId}"]`, WAIT);

    const agent = fixtures.tenantAgent.publicKey;
    await send("zezi-voz", "hi Ostra");
    const [open] = await tenant.frames({ dir: "in", type: "EVENT", kind: 41010, count: 1, timeoutMs: 10_000 });
    expect(open!.text).toContain(agent);
    const [toAgent] = await tenant.events({ filter: { kinds: [9], "#p": [agent] }, count: 1, timeoutMs: 10_000 });
    expect(toAgent!.content).toBe("hi Ostra");
    expect(toAgent!.tags.filter((tag) => tag[0] === "p" && tag[1] === agent)).toHaveLength(1);
    const dmId = toAgent!.tags.find((tag) => tag[0] === "h")![1]!;
    const groups = await tenant.groups();
    expect(JSON.stringify(groups)).toContain(dmId);

    // The next message to the agent goes to the same channel, without opening another.
    await send("zezi-voz", "one more");
    await tenant.events({ filter: { kinds: [9], "#h": [dmId] }, count: 2, timeoutMs: 10_000 });
    expect(await tenant.frames({ dir: "in", type: "EVENT", kind: 41010 })).toHaveLength(1);
  });
});
