// The brain screen in Chromium on the chat rig, against a remote-mode test tenant whose brain
// stand-in answers over https: the memory mode from its health, a question answered with two
// citations, the contact of the address sent along, customer files as cards, a failure's message,
// and an answer that attaches a contact to the address.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startChatRig, type RunningChatRig } from "./support/chat-rig";
import { tenantBuildValues } from "./support/community";
import { createTenant, type Tenant } from "./support/tenant";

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

describe("brain chat on a remote community", () => {
  let tenant: Tenant;
  let rig: RunningChatRig;
  beforeAll(async () => {
    tenant = await createTenant({ host: "brain.tavrin.test" });
    rig = await startChatRig([tenant], tenantBuildValues({ remote: true }));
  }, 180_000);
  afterAll(async () => {
    await rig?.close();
    await tenant?.close();
  });

  async function openBrain(query: Record<string, string> = {}): Promise<{ page: Page; pubkey: string }> {
    const { page, pubkey } = await rig.open({ communities: [tenant], screen: "brain", query });
    await page.waitForSelector('[data-testid="brain-content-header"]');
    return { page, pubkey };
  }

  async function ask(page: Page, text: string) {
    await page.fill('input[placeholder="Ask the brain…"]', text);
    await page.click('button:has-text("Send")');
  }

  async function lastQuery() {
    const [entry] = (await tenant.requests({ method: "POST", path: "/brain/query", count: 1 })).slice(-1);
    return { headers: entry!.headers, body: JSON.parse(entry!.body ?? "null") as Record<string, unknown> };
  }

  test("a fail-open brain; a question about the address's contact answered with two citations", async () => {
    await tenant.reset();
    await tenant.startService({ name: "brain", health: { memory: { enabled: true, ok: false } } });
    const { page, pubkey } = await openBrain({ contact: "C1" });
    await page.waitForSelector('[data-testid="brain-memory-health"][data-memory-status="fail-open"]');
    expect(await page.textContent('[data-testid="brain-context-chip"]')).toBe("Attached · C1Clear");

    await ask(page, "When do we ship?");
    await page.waitForSelector('[data-testid="brain-bubble-brain"]');
    expect(await page.locator('[data-testid="brain-citation-chip"]').count()).toBe(2);
    const { headers, body } = await lastQuery();
    expect(headers).toMatchObject({ "x-platform-role": "sales", "x-platform-pubkey": pubkey, "x-community-host": "brain.tavrin.test" });
    expect(body).toEqual({
      query: "When do we ship?",
      role: "sales",
      pubkey,
      communityHost: "brain.tavrin.test",
      source: "ai-chat",
      contactId: "C1",
      crmContext: { contactId: "C1" },
    });
  });

  test("customer files as cards, a 503's message, and an answer that attaches a contact to the address", async () => {
    await tenant.reset();
    await tenant.startService({ name: "brain" });
    const { page } = await openBrain();
    await page.waitForSelector('[data-testid="brain-memory-health"][data-memory-status="live"]');

    await tenant.script({ method: "POST", path: "/brain/query", status: 200, body: { answer: CUSTOMER_FILES, citations: [], mode: "crm" }, times: 1 });
    await ask(page, "Who are our customers?");
    await page.waitForSelector('[data-testid="brain-forth-card"]');
    expect(await page.locator('[data-testid="brain-forth-name"]').allTextContents()).toEqual(["Ana Ruiz", "Ben Ode"]);
    expect(await page.locator('[data-testid="brain-bubble-brain"]').count()).toBe(0);

    await tenant.script({ method: "POST", path: "/brain/query", status: 503, body: { message: "Memory is read-only for your role" }, times: 1 });
    await ask(page, "Remember this");
    expect(await page.textContent('[data-testid="brain-error"]', { timeout: 10_000 })).toBe("Memory is read-only for your role");

    await tenant.script({
      method: "POST",
      path: "/brain/query",
      status: 200,
      body: { answer: "Attached Ben.", citations: [], crm: { status: "attached", contactId: "C2" } },
      times: 1,
    });
    await ask(page, "Open Ben's file");
    await page.waitForSelector('[data-testid="brain-context-chip"][data-contact-id="C2"]');
    expect(new URL(page.url()).searchParams.get("contact")).toBe("C2");
    expect(await page.locator('[data-testid^="brain-row-"]').count()).toBe(5);

    // The transcript is the member's in this community: a reload brings it back, the error does not.
    await page.reload();
    await page.waitForSelector('[data-testid="brain-row-brain-4"]');
    expect(await page.locator('[data-testid="brain-forth-card"]').count()).toBe(2);
    expect(await page.locator('[data-testid="brain-error"]').count()).toBe(0);
  });
});
