// The brain on the application page, in Chromium against a remote-mode test community whose brain
// stand-in answers over https: the memory mode from its health, the route's contact sent with a
// question answered with two citations, customer files as cards, a failure's message, and an
// answer that attaches a contact to the route.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { pagePubkey, startAppPage, type RunningAppPage } from "./support/app-page";
import type { Tenant } from "./support/tenant";

const WAIT = { timeout: 30_000 };
const CUSTOMER_FILES = [
  "2 matching customer files",
  "Customer file · Ana Ruiz",
  "Id: C1",
  "Source: crm",
  "Company: Acme",
  "---",
  "Customer file · Ben Ode",
  "Id: C2",
].join("\n");

let rig: RunningAppPage;
let a: Tenant;

beforeAll(async () => {
  rig = await startAppPage(["brain-a.tavrin.test", "brain-b.tavrin.test"]);
  ({ a } = rig);
}, 180_000);
afterAll(async () => {
  await rig?.close();
});
beforeEach(async () => {
  await a.reset();
});

/** The app at `hash` for a member of the community with the role "sales" (the key is made by a first load). */
async function openBrain(hash: string): Promise<{ page: Page; pubkey: string }> {
  const page = await rig.open("/#/settings");
  const pubkey = await pagePubkey(page);
  await a.directorySeed({ members: [{ pubkey, appRole: "sales", displayName: "Ana Ruiz" }] });
  await page.evaluate((to) => (window.location.hash = to), hash);
  await page.reload();
  await page.waitForSelector('[data-testid="brain-content-header"]', WAIT);
  return { page, pubkey };
}

async function ask(page: Page, text: string) {
  await page.fill('[data-testid="brain-input"]', text);
  await page.click('[data-testid="brain-send"]');
}

async function lastQuery() {
  const entry = (await a.requests({ method: "POST", path: "/brain/query", count: 1 })).at(-1)!;
  return { headers: entry.headers, body: JSON.parse(entry.body ?? "null") as Record<string, unknown> };
}

const script = (status: number, body: unknown) => a.script({ method: "POST", path: "/brain/query", status, body, times: 1 });

describe("brain chat on the application page", { timeout: 90_000 }, () => {
  test("a fail-open brain; a question about the route's contact answered with two citations", async () => {
    await a.startService({ name: "brain", health: { memory: { enabled: true, ok: false } } });
    const { page, pubkey } = await openBrain("#/brain?contact=C1");
    await page.waitForSelector('[data-testid="brain-memory-health"][data-memory-status="fail-open"]', WAIT);
    expect(await page.textContent('[data-testid="brain-context-chip"]')).toBe("Attached · C1Clear");

    await ask(page, "When do we ship?");
    await page.waitForSelector('[data-testid="brain-bubble-brain"]', WAIT);
    expect(await page.locator('[data-testid="brain-citation-chip"]').count()).toBe(2);
    const { headers, body } = await lastQuery();
    expect(headers).toMatchObject({ "x-platform-role": "sales", "x-platform-pubkey": pubkey, "x-community-host": a.host });
    expect(body).toEqual({
      query: "When do we ship?",
      role: "sales",
      pubkey,
      communityHost: a.host,
      source: "ai-chat",
      contactId: "C1",
      crmContext: { contactId: "C1" },
    });
    await page.context().close();
  });

  test("customer files as cards, a 503's message, and an answer that attaches a contact to the route", async () => {
    await a.startService({ name: "brain" });
    const { page } = await openBrain("#/brain");
    await page.waitForSelector('[data-testid="brain-memory-health"][data-memory-status="live"]', WAIT);

    await script(200, { answer: CUSTOMER_FILES, citations: [], mode: "crm" });
    await ask(page, "Who are our customers?");
    await page.waitForSelector('[data-testid="brain-forth-card"]', WAIT);
    expect(await page.locator('[data-testid="brain-forth-name"]').allTextContents()).toEqual(["Ana Ruiz", "Ben Ode"]);
    expect(await page.locator('[data-testid="brain-bubble-brain"]').count()).toBe(0);

    await script(503, { message: "Memory is read-only for your role" });
    await ask(page, "Remember this");
    expect(await page.textContent('[data-testid="brain-error"]', WAIT)).toBe("Memory is read-only for your role");

    await script(200, { answer: "Attached Ben.", citations: [], crm: { status: "attached", contactId: "C2" } });
    await ask(page, "Open Ben's file");
    await page.waitForSelector('[data-testid="brain-context-chip"][data-contact-id="C2"]', WAIT);
    expect(new URL(page.url()).hash).toBe("#/brain?contact=C2");
    expect(await page.locator('[data-testid^="brain-row-"]').count()).toBe(5);

    // The transcript is the member's in this community: a reload brings it back, the error does not.
    await page.reload();
    await page.waitForSelector('[data-testid="brain-row-brain-4"]', WAIT);
    expect(await page.locator('[data-testid="brain-forth-card"]').count()).toBe(2);
    expect(await page.locator('[data-testid="brain-error"]').count()).toBe(0);
    await page.context().close();
  });
});
