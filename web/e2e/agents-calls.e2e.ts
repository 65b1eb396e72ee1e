// The agents page, the voice call and incoming phone calls on the application page, in Chromium
// against a remote-mode test community: a team template saved at the directory and applied (the
// presenter's bot reused, the other one made, a private group at the relay with their keys, the
// group opened); a call whose speech an init script stands in for (a spoken sentence reaches the
// agent's conversation once, its reply is spoken); a page without speech recognition; and a
// ringing call shown for the member only.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { fixtures } from "../../test/tenant/index.mjs";
import { pagePubkey, startAppPage, type RunningAppPage } from "./support/app-page";
import type { Tenant } from "./support/tenant";

const WAIT = { timeout: 30_000 };

let rig: RunningAppPage;
let a: Tenant;

beforeAll(async () => {
  rig = await startAppPage(["agents-a.tavrin.test", "agents-b.tavrin.test"]);
  ({ a } = rig);
}, 180_000);
afterAll(async () => {
  await rig?.close();
});
beforeEach(async () => {
  await a.reset();
});

/** The app at `hash` for an admin of the community (the key is made by a first load). */
async function openAs(hash: string, setup?: (page: Page) => Promise<void>): Promise<{ page: Page; pubkey: string }> {
  const page = await rig.open("/#/settings", { setup });
  const pubkey = await pagePubkey(page);
  await a.directorySeed({ members: [{ pubkey, appRole: "admin", displayName: "Ann Admin" }] });
  await page.evaluate((to) => (window.location.hash = to), hash);
  await page.reload();
  await page.getByTestId("app-sidebar").waitFor(WAIT);
  return { page, pubkey };
}

const byId = (page: Page, id: string) => page.getByTestId(id);

describe("team templates", () => {
  test("a template saved at the directory, then applied: the presenter's bot reused, one made, a private group with their keys opened with its owner", async () => {
    await a.startService({ name: "presenter" });
    const { page } = await openAs("#/agents");
    await byId(page, "agents-page-content").waitFor(WAIT);

    await byId(page, "new-team-card").click();
    await byId(page, "team-template-name").fill("Night crew");
    await byId(page, "team-template-slot-name-0").fill("scout");
    await byId(page, "team-template-slot-name-1").fill("Writer");
    await byId(page, "team-template-slot-owner-1").check();
    await byId(page, "team-template-save").click();
    const [post] = await a.directoryRequests({ route: "POST /agent-team-templates", count: 1, timeoutMs: 10_000 });
    expect(JSON.parse(post!.body ?? "null")).toEqual({
      name: "Night crew",
      slots: [
        { name: "scout", role: "owns this turn", defaultOwner: false },
        { name: "Writer", role: "second pair", defaultOwner: true },
      ],
    });
    await byId(page, "new-team-template-dialog").waitFor({ state: "detached" });
    const { templates } = await a.directory();
    const card = byId(page, `team-card-${String(templates[0]!.id)}`);
    await card.waitFor(WAIT);
    expect(await card.textContent()).toContain("scout · Writer");

    await card.click();
    expect(await byId(page, "apply-team-template-dialog").textContent()).toContain("Writer owns the first turn");
    await byId(page, "apply-team-channel-name").fill("  Night crew ops ");
    await byId(page, "apply-team-template").click();

    await page.waitForFunction(() => window.location.hash.startsWith("#/channels/"), undefined, WAIT);
    const channelId = decodeURIComponent(new URL(page.url()).hash.slice("#/channels/".length));
    const made = await a.presenterRequests({ route: "POST /api/bots" });
    expect(made.map((r) => (r.body as { name?: string }).name)).toEqual(["Writer"]);
    const group = (await a.groups()).find((g) => g.id === channelId);
    expect(group).toMatchObject({ name: "Night crew ops", visibility: "private", channelType: "group" });
    // Neither bot has a key of its own: both join under the stand-in of their ids.
    const stand = (id: string) => id.replace(/[^0-9a-fA-F]/g, "a").toLowerCase().padEnd(64, "a").slice(0, 64);
    expect(Object.keys(group!.members)).toEqual(expect.arrayContaining([stand("scout"), stand("writer")]));
    // The group opens with the default owner's bot owning its first turn.
    await page.locator('[data-testid="turn-owner-bar"][data-owner="writer"]').waitFor(WAIT);
    await page.context().close();
  }, 120_000);

  test("a slot's bot is named after the slot, so applying the template again reuses it: two bots, not three", async () => {
    await a.startService({ name: "presenter" });
    const at = new Date().toISOString();
    const slots = [
      { name: "scout", role: "finds leads", defaultOwner: true },
      { name: "Writer that drafts posts", role: "Agent", defaultOwner: false },
    ];
    await a.directorySeed({ templates: [{ id: "tpl-1", name: "Launch crew", slots, createdAt: at, updatedAt: at }] });
    const { page } = await openAs("#/agents");
    for (const round of [1, 2]) {
      await byId(page, "team-card-tpl-1").click();
      await byId(page, "apply-team-template").click();
      await page.waitForFunction(() => window.location.hash.startsWith("#/channels/"), undefined, WAIT);
      expect((await a.groups()).filter((g) => g.name === "Launch crew")).toHaveLength(round);
      await page.evaluate(() => (window.location.hash = "#/agents"));
      await byId(page, "agents-page-content").waitFor(WAIT);
    }
    const made = await a.presenterRequests({ route: "POST /api/bots" });
    expect(made.map((r) => r.body)).toEqual([{ name: "Writer that drafts posts" }]);
    expect((await a.presenter()).bots.map((b) => b.name).sort()).toEqual(["Scout", "Writer that drafts posts"]);
    await page.context().close();
  }, 120_000);
});

/** Speech classes the test drives: recognition hands out `say`'s words, synthesis records and ends each utterance. */
async function fakeSpeech(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const speech = { spoken: [] as string[], starts: 0, rec: null as null | Record<string, unknown> };
    class FakeRecognition {
      onresult: ((event: unknown) => void) | null = null;
      onerror: ((event: unknown) => void) | null = null;
      onend: (() => void) | null = null;
      start() {
        speech.starts += 1;
        speech.rec = this as unknown as Record<string, unknown>;
      }
      abort() {
        if (speech.rec === (this as unknown)) speech.rec = null;
      }
    }
    class FakeUtterance {
      onend: (() => void) | null = null;
      constructor(readonly text: string) {}
    }
    const synthesis = {
      getVoices: () => [{ lang: "en-US", name: "Test" }],
      speak: (u: FakeUtterance) => {
        speech.spoken.push(u.text);
        setTimeout(() => u.onend?.(), 20);
      },
      cancel: () => undefined,
      addEventListener: () => undefined,
      removeEventListener: () => undefined,
    };
    Object.defineProperty(window, "SpeechRecognition", { value: FakeRecognition, configurable: true });
    Object.defineProperty(window, "webkitSpeechRecognition", { value: FakeRecognition, configurable: true });
    Object.defineProperty(window, "speechSynthesis", { value: synthesis, configurable: true });
    Object.defineProperty(window, "SpeechSynthesisUtterance", { value: FakeUtterance, configurable: true });
    const say = (text: string) => {
      const rec = speech.rec as { onresult?: (event: unknown) => void } | null;
      rec?.onresult?.({ resultIndex: 0, results: [Object.assign([{ transcript: text }], { isFinal: true })] });
      return rec !== null;
    };
    Object.assign(window, { __speech: speech, __say: say });
  });
}

const phaseOf = (page: Page) => byId(page, "desk-call-overlay").getAttribute("data-phase");
const spoken = (page: Page) => page.evaluate(() => (window as unknown as { __speech: { spoken: string[] } }).__speech.spoken);

describe("the voice call", () => {
  test("a spoken sentence reaches the agent's conversation once, and its reply is spoken", async () => {
    const { page } = await openAs("#/bots/ostra", fakeSpeech);
    await byId(page, "desk-call-toggle").click();
    await page.waitForSelector('[data-testid="desk-call-overlay"][data-phase="listening"]', WAIT);
    expect(await page.getByTestId("desk-call-overlay").getAttribute("data-bot-name")).toBe("Ostra");
    expect(await spoken(page)).toEqual(["Hi, this is Ostra."]);

    expect(await page.evaluate(() => (window as unknown as { __say: (t: string) => boolean }).__say("What ships today?"))).toBe(true);
    const agent = fixtures.tenantAgent.publicKey;
    const [turn] = await a.events({ filter: { kinds: [9], "#p": [agent] }, count: 1, timeoutMs: 15_000 });
    expect(turn!.content).toBe("What ships today?");
    const dm = turn!.tags.find((tag) => tag[0] === "h")![1]!;
    await page.waitForSelector('[data-testid="desk-call-overlay"][data-phase="waiting"]', WAIT);

    const reply = await a.publish({ as: "tenantAgent", kind: 9, content: "We ship **Friday** — see [the plan](https://example.com/p).", tags: [["h", dm]] });
    expect(reply.ok).toBe(true);
    await page.waitForFunction(() => (window as unknown as { __speech: { spoken: string[] } }).__speech.spoken.length === 2, undefined, WAIT);
    expect((await spoken(page))[1]).toBe("We ship Friday — see the plan.");
    await page.waitForSelector('[data-testid="desk-call-overlay"][data-phase="listening"]', WAIT);
    expect(await a.events({ filter: { kinds: [9], "#h": [dm], authors: [await pagePubkey(page)] } })).toHaveLength(1);

    await byId(page, "desk-call-end").click();
    await byId(page, "desk-call-overlay").waitFor({ state: "detached" });
    expect(await byId(page, "desk-call-toggle").getAttribute("aria-pressed")).toBe("false");
    await page.context().close();
  }, 120_000);

  test("without speech recognition: the unsupported state, no microphone asked for", async () => {
    const { page } = await openAs("#/bots/ostra", async (p) => {
      await p.addInitScript(() => {
        Object.defineProperty(window, "SpeechRecognition", { value: undefined, configurable: true });
        Object.defineProperty(window, "webkitSpeechRecognition", { value: undefined, configurable: true });
        const asked = { count: 0 };
        Object.assign(window, { __mic: asked });
        if (navigator.mediaDevices) navigator.mediaDevices.getUserMedia = () => ((asked.count += 1), Promise.reject(new Error("no")));
      });
    });
    await byId(page, "desk-call-toggle").click();
    await byId(page, "desk-call-overlay").waitFor(WAIT);
    expect(await phaseOf(page)).toBe("unsupported");
    expect(await byId(page, "desk-call-status").textContent()).toBe("Voice needs Chrome on this desk.");
    expect(await page.evaluate(() => (window as unknown as { __mic: { count: number } }).__mic.count)).toBe(0);

    // Leaving the agent's conversation ends the call.
    await page.evaluate(() => (window.location.hash = "#/agents"));
    await byId(page, "desk-call-overlay").waitFor({ state: "detached" });
    await page.context().close();
  }, 120_000);
});

describe("incoming phone calls", () => {
  test("with the plugin added, a call ringing for the member shows within a poll; one for another key never", async () => {
    const other = "cd".repeat(32);
    await a.directorySeed({ phoneSystem: { provider: "ringcentral", connected: true }, calls: [{ id: "c0", userPubkey: other, from: "+1 555 0199", status: "ringing" }] });
    const { page, pubkey } = await openAs("#/");
    await byId(page, "inbox-feed").waitFor(WAIT);
    const installedAt = Date.now();
    await page.evaluate(([key, value]) => localStorage.setItem(key, value), [`tavrin-plugins-installed:${a.url}:${pubkey}`, JSON.stringify(["ringcentral"])] as const);
    await page.reload();
    const polls = await a.directoryRequests({ route: "GET /plugins/ringcentral/incoming", count: 2, timeoutMs: 15_000 });
    // Without the plugin the page asked nothing.
    expect(polls.every((poll) => poll.at >= installedAt)).toBe(true);
    expect(await byId(page, "incoming-call-surface").count()).toBe(0);

    await a.directorySeed({ calls: [{ id: "c1", userPubkey: pubkey.toUpperCase(), from: "+1 555 0100", status: "ringing" }] });
    await byId(page, "incoming-call-surface").waitFor({ timeout: 6_000 });
    expect(await byId(page, "incoming-call-from").textContent()).toBe("+1 555 0100");
    expect(await byId(page, "incoming-call-surface").getAttribute("role")).toBe("status");
    await page.context().close();
  }, 120_000);
});
