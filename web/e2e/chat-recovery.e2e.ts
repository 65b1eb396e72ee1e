// The live chat in Chromium on the chat rig, against a loopback test tenant that misbehaves: a
// first connection refused (the default channel waits for the next connection's listing), and one
// frame that is not a relay message (the chat goes on as if it had not come).
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startChatRig, waitForChatRig, type RunningChatRig } from "./support/chat-rig";
import { tenantBuildValues } from "./support/community";
import { createTenant, type Tenant } from "./support/tenant";

type Json = Record<string, unknown>;

describe("chat recovery on a loopback community", { timeout: 60_000 }, () => {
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

  test("a refused first connection: after the reconnect the listed 'general' is joined, no second one is made", async () => {
    await tenant.reset();
    await tenant.makeGroup({ id: "general", name: "general", owner: "alice" });
    await tenant.refuseUpgrade();
    const { page, pubkey } = await rig.open({ communities: [tenant] });
    await waitForChatRig(page, (s) => s.connectionState === "connected" && s.activeChannelId === "general");
    const deadline = Date.now() + 20_000;
    while (!(await tenant.groups()).find((g) => g.id === "general")?.members[pubkey] && Date.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    expect((await tenant.groups()).find((g) => g.id === "general")?.members[pubkey]).toBe("member");
    const made = await tenant.events({ filter: { kinds: [9007], authors: [pubkey] } });
    expect(made).toEqual([]);
    expect((await tenant.groups()).map((g) => g.name)).toEqual(["general"]);
    // The refused upgrade never became a connection; the reconnect is the one that logged in.
    expect((await tenant.connections({ pubkey })).length).toBe(1);
    await page.context().close();
  });

  test("a frame that is not JSON and a binary one: the chat stays connected and subscribed, the next message shows", async () => {
    await tenant.reset();
    await tenant.makeGroup({ id: "general", name: "general", owner: "alice", members: ["bob"] });
    const { page, pubkey } = await rig.open({ communities: [tenant], screen: "channel" });
    await waitForChatRig(page, (s) => s.connectionState === "connected" && s.activeChannelId === "general" && s.messagesLoading === false);
    const [conn] = await tenant.connections({ pubkey, open: true });
    const since = (await tenant.frames({ conn: conn!.id, dir: "in" })).length;

    await tenant.sendRaw({ conn: conn!.id, text: "this is not json" });
    await tenant.sendBinary({ conn: conn!.id, text: "binary" });
    await tenant.publish({ as: "bob", kind: 9, content: "after the bad frames", tags: [["h", "general"]] });
    await page.waitForSelector('[data-testid^="chat-bubble-"]:has-text("after the bad frames")');

    const state: Json = await waitForChatRig(page, () => true);
    expect(state.connectionState).toBe("connected");
    expect(await page.locator('[data-testid="channel-composer-input"]').isDisabled()).toBe(false);
    // The page closed nothing and asked for nothing again: the same subscriptions carry on.
    const later = (await tenant.frames({ conn: conn!.id, dir: "in" })).slice(since);
    expect(later.filter((f) => f.type === "CLOSE" || f.type === "REQ").map((f) => f.sub)).not.toContain("platform-messages:general");
    expect((await tenant.connections({ pubkey })).length).toBe(1);
    await page.context().close();
  });
});
