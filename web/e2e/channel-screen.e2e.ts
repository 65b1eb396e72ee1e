// The channel screen on the chat rig, on the live model against a test tenant: hostile markup,
// edits (the author's apply, another's do not), reactions from the picker as the relay sees them,
// a reply and its thread, an image attachment fetched with authorisation, an agent's stream in its
// own channel only, a reaction that arrives while the member reads higher up, and the header's
// member chips side by side (CHANNEL_SCREENSHOT=<file.png> also saves the screen as that check sees it).
import { readFileSync } from "node:fs";
import { createHash } from "node:crypto";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { finalizeEvent } from "nostr-tools/pure";
import { hexToBytes } from "nostr-tools/utils";
import { fixtures } from "../../test/tenant/index.mjs";
import { startChatRig, waitForChatRig, type RunningChatRig } from "./support/chat-rig";
import { tenantBuildValues } from "./support/community";
import { createTenant, type Tenant } from "./support/tenant";

type Message = { id: string; pubkey: string; content: string };
const messagesOf = (state: Record<string, unknown>) => state.messages as Message[];

describe("channel screen on the live model", () => {
  let tenant: Tenant;
  let rig: RunningChatRig;
  let page: Page;
  let pubkey: string;
  let general: string;

  beforeAll(async () => {
    tenant = await createTenant();
    rig = await startChatRig([tenant], tenantBuildValues());
    ({ page, pubkey } = await rig.open({ communities: [tenant], screen: "channel" }));
    const ready = await waitForChatRig(page, (s) => s.connectionState === "connected" && s.activeChannelId && !s.messagesLoading);
    general = ready.activeChannelId as string;
    await tenant.setMember({ group: general, key: "bob" });
    await tenant.setMember({ group: general, key: "carol" });
    await page.waitForSelector('[data-testid="channel-screen"]');
  }, 180_000);
  afterAll(async () => {
    await rig?.close();
    await tenant?.close();
  });

  const post = async (as: string, content: string, tags: string[][] = []) => {
    const { event, ok, message } = await tenant.publish({ as, kind: 9, content, tags: [["h", general], ...tags] });
    expect([ok, message]).toEqual([true, ""]);
    await page.waitForSelector(`[data-testid="chat-row-${event.id}"]`);
    return event;
  };

  test("hostile markup leaves only text, lists and vetted links", async () => {
    const hostile = [
      `<img src=x onerror="window.__owned=1"><script>window.__owned=2</script> **bold** [site](https://Example.com/a)`,
      "1. [bad](javascript:window.__owned=3) and [creds](http://u:p@evil.example.com)",
      "2. data:text/html,<b>x</b> and `code <b>` and " + "*".repeat(300),
    ].join("\n");
    const event = await post("bob", hostile);
    const markup = page.locator(`[data-testid="chat-bubble-${event.id}"] [data-testid="chat-markup"]`);
    const tags = await markup.evaluate((el) => [...new Set([...el.querySelectorAll("*")].map((n) => n.tagName.toLowerCase()))].sort());
    expect(tags).toEqual(["a", "code", "li", "ol", "p", "strong"]);
    const links = await markup.locator("a").evaluateAll((as) => as.map((a) => [a.getAttribute("href"), a.getAttribute("target"), a.getAttribute("rel")]));
    expect(links).toEqual([["https://example.com/a", "_blank", "noopener noreferrer"]]);
    expect(await markup.textContent()).toContain("[bad](javascript:window.__owned=3)");
    expect(await page.evaluate(() => (window as unknown as { __owned?: number }).__owned)).toBeUndefined();
  });

  test("the author's edit applies; another member's does not", async () => {
    const mine = await post("bob", "first words");
    const other = await post("bob", "keep these words");
    await tenant.publish({ as: "bob", kind: 40003, content: "edited words", tags: [["h", general], ["e", mine.id]] });
    const foreign = await tenant.deliverEdit({ as: "carol", group: general, target: other.id, content: "carol was here" });
    expect(foreign.ok).toBe(true);
    await page.waitForSelector(`[data-testid="chat-bubble-${mine.id}"]:has-text("edited words")`);
    // Carol's edit was delivered before this check; the row keeps its author's text.
    await page.waitForTimeout(300);
    expect(await page.getByTestId(`chat-bubble-${other.id}`).textContent()).toBe("keep these words");
  });

  test("a reaction from the picker reaches the relay as kind 7, a second click as kind 5", async () => {
    const event = await post("bob", "react to me");
    await page.getByTestId(`chat-row-${event.id}`).hover();
    await page.getByTestId(`chat-like-${event.id}`).click();
    await page.getByRole("button", { name: "React with 🎉" }).click();
    const [reaction] = await tenant.events({ filter: { kinds: [7], "#e": [event.id] }, count: 1 });
    expect(reaction?.pubkey).toBe(pubkey);
    expect(reaction?.content).toBe("🎉");
    const names = (reaction?.tags ?? []).map((t: string[]) => t[0]);
    expect(names).toEqual(expect.arrayContaining(["e", "h", "k", "p"]));
    expect(reaction?.tags).toEqual(expect.arrayContaining([["e", event.id], ["h", general], ["p", event.pubkey]]));
    const chip = page.getByTestId(`chat-reaction-${event.id}-🎉`);
    await expect.poll(() => chip.getAttribute("aria-pressed")).toBe("true");
    // The relay's copy has come back (the toggle is gone), then the second click withdraws it.
    await waitForChatRig(page, (s) => (s.reactions as Array<{ id: string }>).some((r) => r.id === reaction?.id));
    // The rig's state is read before the screen draws it: let two frames pass so the click sees it.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await chip.click();
    const [deletion] = await tenant.events({ filter: { kinds: [5], "#e": [reaction?.id as string] }, count: 1 });
    expect(deletion?.pubkey).toBe(pubkey);
    await page.waitForSelector(`[data-testid="chat-reaction-${event.id}-🎉"]`, { state: "detached" });
  });

  test("sending: the pending row until the echo, then the confirmation; a refusal gives the draft back with the relay's text", async () => {
    await page.evaluate(() => {
      const seen = new Set<string>();
      (window as unknown as { pendingSeen: Set<string> }).pendingSeen = seen;
      new MutationObserver(() => {
        for (const el of document.querySelectorAll('[data-testid^="chat-row-pending:"]')) seen.add(el.getAttribute("data-testid") as string);
      }).observe(document.body, { subtree: true, childList: true });
    });
    await page.fill('[data-testid="channel-composer-input"]', "  hello there ");
    await page.click('[data-testid="channel-composer-send"]');
    await page.getByTestId("channel-composer-sent").waitFor();
    expect(await page.getByTestId("channel-composer-sent").textContent()).toBe("Message sent");
    const state = await waitForChatRig(page, (s) => messagesOf(s).some((m) => m.content === "hello there"));
    const echo = messagesOf(state).find((m) => m.content === "hello there") as Message;
    expect(await page.getByTestId(`chat-row-${echo.id}`).getAttribute("data-chat-align")).toBe("self");
    expect(await page.locator('[data-testid^="chat-row-pending:"]').count()).toBe(0);
    expect(await page.evaluate(() => [...(window as unknown as { pendingSeen: Set<string> }).pendingSeen])).toEqual(["chat-row-pending:hello there:"]);

    await tenant.okFault({ target: "event", kind: 9, action: "refuse", message: "blocked: slow down" });
    await page.fill('[data-testid="channel-composer-input"]', "refused words");
    await page.click('[data-testid="channel-composer-send"]');
    expect(await page.getByTestId("channel-composer-error").textContent({ timeout: 10_000 })).toBe("blocked: slow down");
    expect(await page.getByTestId("channel-composer-input").inputValue()).toBe("refused words");
    expect(await page.locator('[data-testid^="chat-bubble-"]:has-text("refused words")').count()).toBe(0);
    await page.fill('[data-testid="channel-composer-input"]', "");
  });

  test("a reply goes out with its thread tags, opens its thread and shows in the thread only", async () => {
    const root = await post("bob", "start a thread");
    await page.getByTestId(`chat-row-${root.id}`).hover();
    await page.getByTestId(`chat-reply-${root.id}`).click();
    expect(await page.getByTestId("chat-composer-reply").textContent()).toContain("Replying to");
    // Typed straight away: the focus is in the composer.
    await page.keyboard.type("my reply");
    await page.keyboard.press("Enter");
    const state = await waitForChatRig(page, (s) => messagesOf(s).some((m) => m.content === "my reply"));
    const reply = messagesOf(state).find((m) => m.content === "my reply") as Message & { tags: string[][] };
    expect(reply.tags).toEqual(expect.arrayContaining([["e", root.id, "", "root"], ["e", root.id, "", "reply"]]));
    await page.waitForSelector('[data-testid="thread-view"]');
    expect(await page.getByTestId(`chat-reply-quote-${reply.id}`).textContent()).toContain("start a thread");
    await page.getByRole("button", { name: "Back" }).click();
    await page.waitForSelector(`[data-testid="chat-row-${reply.id}"]`, { state: "detached" });
    const thread = page.getByTestId(`chat-thread-${root.id}`);
    expect(await thread.textContent()).toBe("1 reply");
    await thread.click();
    await page.waitForSelector(`[data-testid="chat-row-${reply.id}"]`);
    await page.getByRole("button", { name: "Back" }).click();
  });

  test("an image attachment is fetched with authorisation and shown", async () => {
    const png = readFileSync(new URL("./fixtures/media/edited.png", import.meta.url));
    const sha256 = createHash("sha256").update(png).digest("hex");
    const host = new URL(tenant.origin).host;
    const now = Math.floor(Date.now() / 1000);
    const auth = finalizeEvent(
      { kind: 24242, content: "Upload file", created_at: now, tags: [["t", "upload"], ["x", sha256], ["expiration", String(now + 600)], ["server", host]] },
      hexToBytes(fixtures.bob.secretKey),
    );
    const put = await fetch(`${tenant.origin}/upload`, {
      method: "PUT",
      body: png,
      headers: { "Content-Type": "image/png", "X-SHA-256": sha256, Authorization: `Nostr ${Buffer.from(JSON.stringify(auth)).toString("base64")}` },
    });
    expect(put.status).toBe(200);
    const { url } = (await put.json()) as { url: string };
    const event = await post("bob", `look at this\n![image](${url})`, [["imeta", `url ${url}`, "m image/png", `x ${sha256}`, "filename edited.png"]]);
    const image = page.getByTestId(`chat-row-${event.id}`).getByTestId("chat-attachment-image").locator("img");
    await image.waitFor();
    expect(await image.getAttribute("src")).toMatch(/^blob:/);
    const gets = await tenant.requests({ method: "GET", pathPrefix: "/media/" });
    expect(gets.at(-1)).toMatchObject({ path: new URL(url).pathname, status: 200 });
    expect(String(gets.at(-1)?.headers.authorization)).toMatch(/^Nostr /);
    expect(await page.getByTestId(`chat-bubble-${event.id}`).textContent()).toBe("look at this");
  });

  test("an agent's tokens show only in their channel, then its final message", async () => {
    const other = await tenant.makeGroup({ id: "elsewhere", owner: "bob", members: [pubkey] });
    await tenant.agentReply({ group: other.group.id, tokens: ["Not", " here"], intervalMs: 100 });
    // The agent's tokens, then its final message once the page shows them: sent on a timer, the
    // final message could come before a busy page had drawn the tokens at all.
    for (const content of ["Thinking", " about", " it"])
      await tenant.publish({ as: "localAgent", kind: 20009, content, tags: [["h", general], ["author", "Agent"]] });
    await page.waitForSelector('[data-testid^="chat-row-stream:"]:has-text("Thinking about")');
    expect(await page.locator('[data-testid^="chat-row-stream:"]:has-text("Not here")').count()).toBe(0);
    await tenant.publish({ as: "localAgent", kind: 9, content: "Here is my answer.", tags: [["h", general]] });
    await page.waitForSelector('[data-testid^="chat-bubble-"]:has-text("Here is my answer.")');
    await page.waitForSelector('[data-testid^="chat-row-stream:"]', { state: "detached" });
  });

  test("a reaction arriving while reading higher up leaves the view where it is", async () => {
    const posted = [];
    for (let i = 0; i < 30; i += 1) posted.push((await tenant.publish({ as: "bob", kind: 9, content: `filler ${i}\nwith a second line`, tags: [["h", general]] })).event);
    await page.waitForSelector(`[data-testid="chat-row-${posted.at(-1)?.id}"]`);
    const list = page.getByTestId("chat-message-list");
    await list.evaluate((el) => (el.scrollTop = Math.max(0, el.scrollHeight - el.clientHeight - 600)));
    await page.waitForTimeout(200);
    // What is read: the row at the middle of the view, and where it stands.
    const reading = () =>
      list.evaluate((el) => {
        const view = el.getBoundingClientRect();
        const middle = view.top + view.height / 2;
        const row = [...el.querySelectorAll('[data-testid^="chat-row-"]')].find((r) => r.getBoundingClientRect().top <= middle && r.getBoundingClientRect().bottom >= middle);
        return { id: row?.getAttribute("data-testid"), top: Math.round((row?.getBoundingClientRect().top ?? 0) - view.top), atBottom: el.scrollHeight - el.scrollTop - el.clientHeight < 32 };
      });
    // Wait for the view to settle (late images, measured rows) before taking the reading.
    let before = await reading();
    for (let settled = 0; settled < 2; ) {
      await page.waitForTimeout(150);
      const now = await reading();
      settled = now.id === before.id && now.top === before.top ? settled + 1 : 0;
      before = now;
    }
    expect(before.atBottom).toBe(false);
    // One reaction on a row wholly above the view (where the view stands depends on the rows
    // before, so it is looked up), one on a row in it.
    const aboveId = await list.evaluate((el, ids) => {
      const top = el.getBoundingClientRect().top;
      return ids.filter((id) => (el.querySelector(`[data-testid="chat-row-${id}"]`)?.getBoundingClientRect().bottom ?? top) < top - 4).at(-1);
    }, posted.map((e) => e?.id as string));
    expect(aboveId).toBeDefined();
    // In the view, the row being read itself: its chip grows below its top (a row between the
    // view's top and it would rightly push it down).
    const readId = before.id?.slice("chat-row-".length) as string;
    for (const targetId of [aboveId as string, readId]) {
      await tenant.publish({ as: "carol", kind: 7, content: "+", tags: [["e", targetId], ["h", general], ["k", "9"]] });
      await page.waitForSelector(`[data-testid="chat-reaction-${targetId}-+"]`);
    }
    await page.waitForTimeout(150);
    const after = await reading();
    expect(after.id).toBe(before.id);
    expect(Math.abs(after.top - before.top)).toBeLessThanOrEqual(2);
    expect(after.atBottom).toBe(false);
  });

  test("the header's member chips stand side by side, each whole and legible", async () => {
    const chips = page.locator('[data-testid^="chat-header-chip-"]');
    await expect.poll(() => chips.count(), { timeout: 20_000 }).toBe(3);
    const boxes = await chips.evaluateAll((els) =>
      els.map((el) => {
        const box = el.getBoundingClientRect();
        return { left: box.left, right: box.right, width: box.width, height: box.height, text: el.textContent ?? "", fits: el.scrollWidth <= el.clientWidth };
      }),
    );
    const shot = process.env.CHANNEL_SCREENSHOT;
    if (shot) await page.screenshot({ path: shot });
    for (const [i, box] of boxes.entries()) {
      expect(box.fits, box.text).toBe(true);
      expect(box.width).toBeGreaterThanOrEqual(box.height - 0.5);
      if (i > 0) expect(box.left).toBeGreaterThanOrEqual(boxes[i - 1]!.right);
    }
  });
});
