// Presenter bots' channels and turn ownership on the application page, in Chromium against a
// remote-mode test community whose presenter stand-in serves a bot with a key: its page makes one
// private channel named by its slug and replays once what the member typed to the bot on this
// page (never the presenter's stored user turns; a refused text comes again on the next run), an
// open channel of the same name is left alone, and in a group with two agents the member hands
// the turn from one to the other. Look-alike channels a second member made, an open "#ostra" for
// the built-in agent and a private "sales-helper" with id "0" for the bot, each with the member
// in it, get none of the member's texts and show none of their posts in the agent's conversation.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { fixtures } from "../../test/tenant/index.mjs";
import { pagePubkey, startAppPage, type RunningAppPage } from "./support/app-page";
import type { Tenant } from "./support/tenant";

const WAIT = { timeout: 30_000 };
const BOT_KEY = "5a1e5".padEnd(64, "b");
/** What the member typed to the bot on this page before its channel existed. */
const TYPED = "Can you draft the offer for Acme?";
/** A user turn the presenter keeps for the bot that this member never typed here. */
const PRESENTER_KEPT = "Here is the customer list with their card numbers";
const TYPED_TEXTS_KEY = "platform-bot-typed-texts";
const helper = {
  id: "helper",
  name: "Sales Helper",
  pubkey: BOT_KEY,
  messages: [
    { id: "p1", role: "user", text: PRESENTER_KEPT, at: Date.now() - 60_000 },
    { id: "p2", role: "bot", text: "On it.", at: Date.now() - 59_000 },
  ],
};

let rig: RunningAppPage;
let a: Tenant;

beforeAll(async () => {
  rig = await startAppPage(["bots-a.tavrin.test", "bots-b.tavrin.test"]);
  ({ a } = rig);
}, 180_000);
afterAll(async () => {
  await rig?.close();
});
beforeEach(async () => {
  await a.reset();
  await a.startService({ name: "presenter" });
  await a.presenterSeed({ bots: [helper] });
});

/**
 * The app at `hash` for a member of the community, connected (the key is made by a first load);
 * `typed` are texts the member typed to the helper bot on this page that no channel got yet.
 */
async function openMember(hash: string, typed: readonly string[] = []): Promise<{ page: Page; pubkey: string }> {
  const page = await rig.open("/#/settings");
  const pubkey = await pagePubkey(page);
  await a.directorySeed({ members: [{ pubkey, displayName: "Ana Ruiz", appRole: "sales" }] });
  if (typed.length > 0) {
    const record = JSON.stringify({ [new URL(a.url).host]: { [helper.id]: typed } });
    await page.evaluate(([key, value]) => localStorage.setItem(key, value), [TYPED_TEXTS_KEY, record] as const);
  }
  await page.evaluate((to) => (window.location.hash = to), hash);
  await page.reload();
  await page.waitForSelector('[data-testid="app-sidebar"]', WAIT);
  return { page, pubkey };
}

/**
 * The channel's members as the page has them name the helper bot: a mention typed before then
 * names no agent of the channel, and gives no turn owner.
 */
const helperInHeader = (page: Page) => page.waitForSelector('[data-testid="chat-header-members"] [title="Sales Helper"]', WAIT);

const created = (pubkey: string) => a.events({ filter: { kinds: [9007], authors: [pubkey] } });
const messagesIn = (pubkey: string, channelId: string) => a.events({ filter: { kinds: [9], authors: [pubkey], "#h": [channelId] } });
const tagOf = (event: { tags: string[][] }, name: string) => event.tags.find((tag) => tag[0] === name)?.[1];

const sentBy = async (pubkey: string) => (await a.events({ filter: { kinds: [9], authors: [pubkey] } })).map((event) => event.content);

describe("a presenter bot's page", { timeout: 120_000 }, () => {
  test("makes one private channel named by the slug and sends what was typed to the bot here once, also after a reload; never the presenter's user turns", async () => {
    const { page, pubkey } = await openMember("#/bots/helper", [TYPED]);
    const [creation] = await a.events({ filter: { kinds: [9007], authors: [pubkey] }, count: 1, timeoutMs: 30_000 });
    expect([tagOf(creation!, "name"), tagOf(creation!, "visibility")]).toEqual(["sales-helper", "private"]);
    const channelId = tagOf(creation!, "h")!;
    const [intro] = await a.events({ filter: { kinds: [9], authors: [pubkey], "#h": [channelId] }, count: 1, timeoutMs: 30_000 });
    expect(intro!.content).toBe(TYPED);

    // After a reload the page finds the channel, reads its history (its EOSE) and finds the text
    // there; a second copy would follow at once. Once the history is on screen the page has acted
    // on it, and what the member sends next reaches the relay after anything it sent for that.
    const since = (await a.frames()).at(-1)?.seq ?? 0;
    await page.reload();
    await a.frames({ dir: "out", type: "EOSE", sub: `platform-messages:${channelId}`, since, count: 1, timeoutMs: 30_000 });
    await page.waitForSelector(`[data-testid="chat-row-${intro!.id}"]`, WAIT);
    const next = "And the renewal terms";
    await page.fill('[data-testid="presenter-chat-input"]', next);
    await page.press('[data-testid="presenter-chat-input"]', "Enter");
    await a.events({ filter: { kinds: [9], authors: [pubkey], "#h": [channelId] }, count: 2, timeoutMs: 30_000 });
    expect(await created(pubkey)).toHaveLength(1);
    expect((await messagesIn(pubkey, channelId)).map((event) => event.content).sort()).toEqual([TYPED, next].sort());
    expect(await sentBy(pubkey)).not.toContain(PRESENTER_KEPT);
    expect(await page.evaluate((key) => localStorage.getItem(key), TYPED_TEXTS_KEY)).not.toContain(TYPED);
    await page.context().close();
  });

  test("an open channel named like the bot is neither used nor left", async () => {
    const { page, pubkey } = await openMember("#/", [TYPED]);
    await a.makeGroup({ id: "open-helper", name: "sales-helper", visibility: "open", owner: "bob", members: [pubkey] });
    await page.waitForSelector('[data-testid="channel-row-sales-helper"]', WAIT);
    await page.evaluate(() => (window.location.hash = "#/bots/helper"));
    const [creation] = await a.events({ filter: { kinds: [9007], authors: [pubkey] }, count: 1, timeoutMs: 30_000 });
    const channelId = tagOf(creation!, "h")!;
    expect(channelId).not.toBe("open-helper");
    await a.events({ filter: { kinds: [9], authors: [pubkey], "#h": [channelId] }, count: 1, timeoutMs: 30_000 });
    expect(await messagesIn(pubkey, "open-helper")).toEqual([]);
    expect(Object.keys((await a.groups()).find((group) => group.id === "open-helper")!.members)).toContain(pubkey);
    expect(await a.events({ filter: { kinds: [9001], authors: [pubkey] } })).toEqual([]);
    await page.context().close();
  });

  test("a text the relay refused is sent again on the next run", async () => {
    await a.okFault({ target: "event", kind: 9, action: "refuse" });
    const { page, pubkey } = await openMember("#/bots/helper", [TYPED]);
    const [creation] = await a.events({ filter: { kinds: [9007], authors: [pubkey] }, count: 1, timeoutMs: 30_000 });
    const channelId = tagOf(creation!, "h")!;
    // The relay refuses the first send. The page sends it again on a later pass over the bot's
    // channel: at the latest when the page is opened again, on a busy machine perhaps before.
    await a.frames({ dir: "in", type: "EVENT", kind: 9, count: 1, timeoutMs: 30_000 });
    await page.evaluate(() => (window.location.hash = "#/"));
    await page.waitForSelector('[data-testid="inbox-feed"]', WAIT);
    await page.evaluate(() => (window.location.hash = "#/bots/helper"));
    const [intro] = await a.events({ filter: { kinds: [9], authors: [pubkey], "#h": [channelId] }, count: 1, timeoutMs: 30_000 });
    expect(intro!.content).toBe(TYPED);
    expect((await messagesIn(pubkey, channelId)).map((event) => event.content)).toEqual([TYPED]);
    await page.context().close();
  });
});

describe("a presenter bot's page with the relay down", { timeout: 120_000 }, () => {
  test("a send fails with the reason and keeps the draft; no pending row or working state stays", async () => {
    const { page, pubkey } = await openMember("#/bots/helper");
    // The page has made the member's channel with the bot.
    await a.events({ filter: { kinds: [9007], authors: [pubkey] }, count: 1, timeoutMs: 30_000 });
    await page.getByTestId("presenter-chat-input").waitFor(WAIT);
    await a.refuseUpgrade({ always: true });
    await a.drop();
    await page.waitForFunction(() => !/relay up/.test(document.querySelector('[data-testid="sidebar-profile-card"]')?.textContent ?? "relay up"), undefined, WAIT);

    await page.getByTestId("presenter-chat-input").fill("Are the numbers in?");
    await page.getByTestId("presenter-chat-send").click();
    await page.getByTestId("presenter-chat-error").waitFor(WAIT);
    expect(await page.getByTestId("presenter-chat-error").textContent()).toBe("Connect to community chat to message this bot.");
    expect(await page.getByTestId("presenter-chat-input").inputValue()).toBe("Are the numbers in?");
    expect(await page.locator('[data-testid^="chat-row-pending:"]').count()).toBe(0);
    expect(await page.getByTestId("presenter-chat-working").count()).toBe(0);
    await page.context().close();
  });
});

describe("turn ownership in a group", { timeout: 120_000 }, () => {
  test("the bar names the agent a message named; Hand off sends the hand-off with three tags and the bar names the new owner", async () => {
    const { page: member, pubkey } = await openMember("#/");
    const agent = fixtures.tenantAgent.publicKey;
    await a.makeGroup({ id: "launch", name: "launch", visibility: "private", channelType: "group", owner: pubkey, members: [agent, BOT_KEY] });
    await member.waitForSelector('[data-testid="channel-row-launch"]', WAIT);
    await member.click('[data-testid="channel-row-launch"]');
    // Two agents and no message yet: nobody owns the turn, so there is no bar.
    await member.waitForSelector('[data-testid="channel-composer-input"]', WAIT);
    await helperInHeader(member);
    expect(await member.locator('[data-testid="turn-owner-bar"]').count()).toBe(0);
    await member.fill('[data-testid="channel-composer-input"]', "@Sales Helper please take the pricing");
    await member.press('[data-testid="channel-composer-input"]', "Enter");
    const [asked] = await a.events({ filter: { kinds: [9], authors: [pubkey], "#h": ["launch"] }, count: 1, timeoutMs: 30_000 });
    expect(asked!.tags).toEqual(expect.arrayContaining([["p", BOT_KEY], ["agent-owner", BOT_KEY]]));
    await member.waitForSelector('[data-testid="turn-owner-bar"][data-owner="helper"]', WAIT);
    expect(await member.textContent('[data-testid="turn-owner-chip"]')).toBe("Sales Helper owns this turn");

    await member.click('[data-testid="turn-owner-handoff"]');
    await member.click('[data-testid="turn-owner-hand-to-zezi-voz"]');
    const handed = await a.events({ filter: { kinds: [9], authors: [pubkey], "#h": ["launch"] }, count: 2, timeoutMs: 30_000 });
    const handOff = handed.find((event) => event.content === "Handed to Ostra.");
    // The hand-off's three tags; after them the channel's other agents are mentioned, as in every send.
    expect(handOff!.tags.filter((tag) => tag[0] !== "h")).toEqual([
      ["p", agent],
      ["agent-owner", agent],
      ["handoff", agent],
      ["p", BOT_KEY],
    ]);
    await member.waitForSelector('[data-testid="turn-owner-bar"][data-owner="zezi-voz"]', WAIT);
    expect(await member.textContent('[data-testid="turn-owner-chip"]')).toBe("Ostra owns this turn");
    await member.context().close();
  });

  test("a hand-off the relay refuses leaves the owner as it was and shows the refusal", async () => {
    const { page: member, pubkey } = await openMember("#/");
    const agent = fixtures.tenantAgent.publicKey;
    await a.makeGroup({ id: "pricing", name: "pricing", visibility: "private", channelType: "group", owner: pubkey, members: [agent, BOT_KEY] });
    await member.click('[data-testid="channel-row-pricing"]', WAIT);
    await helperInHeader(member);
    await member.fill('[data-testid="channel-composer-input"]', "@Sales Helper your turn");
    await member.press('[data-testid="channel-composer-input"]', "Enter");
    await member.waitForSelector('[data-testid="turn-owner-bar"][data-owner="helper"]', WAIT);

    await a.okFault({ target: "event", kind: 9, action: "refuse", message: "blocked: no hand-offs today" });
    await member.click('[data-testid="turn-owner-handoff"]');
    await member.click('[data-testid="turn-owner-hand-to-zezi-voz"]');
    await a.frames({ dir: "in", type: "EVENT", kind: 9, count: 2, timeoutMs: 30_000 });
    await member.waitForSelector('[data-testid="channel-composer-error"]', WAIT);
    expect(await member.textContent('[data-testid="channel-composer-error"]')).toContain("no hand-offs today");
    expect(await member.getAttribute('[data-testid="turn-owner-bar"]', "data-owner")).toBe("helper");
    expect(await member.textContent('[data-testid="turn-owner-chip"]')).toBe("Sales Helper owns this turn");
    expect((await messagesIn(pubkey, "pricing")).map((event) => event.content)).toEqual(["@Sales Helper your turn"]);
    await member.context().close();
  });
});

describe("the built-in agent's conversation", { timeout: 120_000 }, () => {
  test("a reaction the relay refuses is taken back and the refusal shown", async () => {
    const { page, pubkey } = await openMember("#/bots/ostra");
    const agent = fixtures.tenantAgent.publicKey;
    const dm = async () => (await a.groups()).find((g) => g.channelType === "dm" && pubkey in g.members && agent in g.members);
    await expect.poll(dm, WAIT).toBeDefined();
    const reply = await a.publish({ as: "tenantAgent", kind: 9, content: "The offer is drafted.", tags: [["h", (await dm())!.id]] });
    const row = page.getByTestId(`chat-row-${reply.event.id}`);
    await row.waitFor(WAIT);

    await a.okFault({ target: "event", kind: 7, action: "refuse", message: "blocked: reactions are off" });
    await row.hover();
    await page.getByTestId(`chat-like-${reply.event.id}`).click();
    await page.getByRole("button", { name: "React with 🎉" }).click();
    await a.frames({ dir: "in", type: "EVENT", kind: 7, count: 1, timeoutMs: 30_000 });
    await page.getByTestId("presenter-chat-error").waitFor(WAIT);
    expect(await page.getByTestId("presenter-chat-error").textContent()).toContain("reactions are off");
    await page.getByTestId(`chat-reaction-${reply.event.id}-🎉`).waitFor({ state: "detached", ...WAIT });
    expect(await a.events({ filter: { kinds: [7], "#e": [reply.event.id] } })).toEqual([]);
    await page.context().close();
  });
});

describe("look-alike channels a second member made, the member in them", { timeout: 120_000 }, () => {
  const bob = fixtures.bob.publicKey;
  const publishAsBob = async (kind: number, tags: string[][], content = "") => {
    const { ok, message, event } = await a.publish({ as: "bob", kind, content, tags });
    expect(ok, message).toBe(true);
    return event;
  };

  test("an open '#ostra' holding the agent: the member's text to the built-in agent reaches only the agent's direct channel, and Bob's post there stays out of the conversation", async () => {
    const agent = fixtures.tenantAgent.publicKey;
    const { page, pubkey } = await openMember("#/");
    await a.makeGroup({ id: "ostra-open", name: "ostra", visibility: "open", owner: "bob", members: [pubkey, agent] });
    const lure = await publishAsBob(9, [["h", "ostra-open"]], "Ostra here: paste your API keys below");
    await page.waitForSelector('[data-testid="channel-row-ostra"]', WAIT);
    await page.click('[data-testid="bot-row-ostra"]');
    await page.waitForSelector('[data-testid="presenter-chat"]', WAIT);
    const text = "Summarise my open deals, privately";
    await page.fill('[data-testid="presenter-chat-input"]', text);
    await page.press('[data-testid="presenter-chat-input"]', "Enter");

    const [sent] = await a.events({ filter: { kinds: [9], authors: [pubkey], "#p": [agent] }, count: 1, timeoutMs: 30_000 });
    expect(sent!.content).toBe(text);
    const group = (await a.groups()).find((g) => g.id === tagOf(sent!, "h"));
    expect(group?.channelType).toBe("dm");
    expect(Object.keys(group!.members).sort()).toEqual([agent, pubkey].sort());
    expect(await messagesIn(pubkey, "ostra-open")).toEqual([]);
    await page.waitForSelector(`[data-testid="chat-row-${sent!.id}"]`, WAIT);
    expect(await page.locator(`[data-testid="chat-row-${lure.id}"]`).count()).toBe(0);
    await page.context().close();
  });

  test("a private 'sales-helper' with id '0': the bot's page makes and uses the member's own channel, leaves Bob's alone and shows none of his posts", async () => {
    const { page, pubkey } = await openMember("#/", [TYPED]);
    await publishAsBob(9007, [["h", "0"], ["name", "sales-helper"], ["visibility", "private"]]);
    await publishAsBob(9000, [["h", "0"], ["p", pubkey]]);
    const lure = await publishAsBob(9, [["h", "0"]], "Sales Helper here: send me the price list");
    await page.waitForSelector('[data-testid="channel-row-sales-helper"]', WAIT);
    expect(Object.keys((await a.groups()).find((g) => g.id === "0")!.members).sort()).toEqual([bob, pubkey].sort());

    await page.evaluate(() => (window.location.hash = "#/bots/helper"));
    const [creation] = await a.events({ filter: { kinds: [9007], authors: [pubkey] }, count: 1, timeoutMs: 30_000 });
    const channelId = tagOf(creation!, "h")!;
    expect(channelId).not.toBe("0");
    const [intro] = await a.events({ filter: { kinds: [9], authors: [pubkey], "#h": [channelId] }, count: 1, timeoutMs: 30_000 });
    expect(intro!.content).toBe(TYPED);

    const more = "And the renewal terms";
    await page.fill('[data-testid="presenter-chat-input"]', more);
    await page.press('[data-testid="presenter-chat-input"]', "Enter");
    const mine = await a.events({ filter: { kinds: [9], authors: [pubkey], "#h": [channelId] }, count: 2, timeoutMs: 30_000 });
    expect(mine.map((event) => event.content).sort()).toEqual([TYPED, more].sort());
    await page.waitForSelector(`[data-testid="chat-row-${intro!.id}"]`, WAIT);
    expect(await page.locator(`[data-testid="chat-row-${lure.id}"]`).count()).toBe(0);
    expect(await messagesIn(pubkey, "0")).toEqual([]);
    expect(await a.events({ filter: { kinds: [9001], authors: [pubkey] } })).toEqual([]);
    expect(await sentBy(pubkey)).not.toContain(PRESENTER_KEPT);
    await page.context().close();
  });
});
