// The sales workspace in Chromium on the chat rig, against the CRM of a test tenant in remote mode
// (the page's own browser identity, browser fetch over TLS). As "sales": a company made with a
// website (sent as its domain, listed as the website the directory answers), a contact in it, an
// opportunity with no amount (sent as 0, shown as zero dollars) dragged to another stage (moved at
// once) and, with the directory refusing the next move, dragged again and put back with the
// directory's message; a note, a task made and done, the contact deleted (the pipeline fetched
// again); the search sending "q" trimmed and none when blank; a seeded id holding "/" reaching the
// directory as one path component. As "support": the gate text alone.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startChatRig, type RunningChatRig } from "./support/chat-rig";
import { tenantBuildValues } from "./support/community";
import { createTenant, type Tenant } from "./support/tenant";

const WAIT = { timeout: 15_000 };
const CRM_ROUTE = /^[A-Z]+ \/(contacts|companies|pipeline|opportunities|activities|tasks)\b/;

describe("the sales workspace against the test tenant", { timeout: 120_000 }, () => {
  let tenant: Tenant;
  let rig: RunningChatRig;
  let context: Awaited<ReturnType<RunningChatRig["open"]>>["context"] | undefined;
  beforeAll(async () => {
    tenant = await createTenant({ host: "acme.tavrin.test" });
    rig = await startChatRig([tenant], tenantBuildValues({ remote: true }));
  }, 180_000);
  afterAll(async () => {
    await rig?.close();
    await tenant?.close();
  });

  /** The rig opened with the role, the member made known to the directory with it, the page mounted. */
  async function open(role: string, crm?: Record<string, unknown>) {
    await tenant.reset();
    const member = await rig.open({ communities: [tenant], screen: "sales", query: { role }, context });
    context = member.context;
    await tenant.directorySeed({ members: [{ pubkey: member.pubkey, appRole: role }], ...(crm ? { crm: { [tenant.host]: crm } } : {}) });
    await member.page.waitForFunction(() => window.salesRig !== undefined, undefined, WAIT);
    await member.page.evaluate(() => window.salesRig!.mount());
    await member.page.getByTestId("sales-page-content").waitFor(WAIT);
    return member;
  }
  const drawer = (page: Page) => page.getByTestId("sales-drawer");
  const crmRequests = async () => (await tenant.directoryRequests()).filter((r) => r.route !== null && CRM_ROUTE.test(r.route));
  const bodyOf = async (route: string) => JSON.parse((await tenant.directoryRequests({ route })).at(-1)!.body!) as Record<string, unknown>;
  const inColumn = (page: Page, stage: string, id: string) => page.getByTestId(`sales-pipeline-stage-${stage}`).getByTestId(`sales-opportunity-${id}`);

  test("as sales: company, contact, opportunity, two drags (one refused), a note, a task, and the contact deleted", async () => {
    const { page, pubkey } = await open("sales");
    page.on("dialog", (dialog) => void dialog.accept());

    await page.getByTestId("sales-tab-companies").click();
    await page.getByTestId("sales-create-company").click();
    await drawer(page).getByLabel("Name").fill("  Acme  ");
    await drawer(page).getByLabel("Website").fill("acme.example");
    await drawer(page).getByRole("button", { name: "Create company" }).click();
    await drawer(page).waitFor({ state: "detached", ...WAIT });
    expect(await bodyOf("POST /companies")).toEqual({ name: "Acme", domain: "acme.example" });
    const [company] = (await tenant.directory()).crm[tenant.host]!.companies as { id: string }[];
    await expect.poll(() => page.getByTestId(`sales-company-${company!.id}`).textContent(), WAIT).toBe("Acmehttps://acme.example");
    expect(await page.getByTestId("sales-company-detail").textContent()).toContain("Websitehttps://acme.example");

    await page.getByTestId("sales-tab-contacts").click();
    await page.getByTestId("sales-create-contact").click();
    await drawer(page).getByLabel("First name").fill("Ana");
    await drawer(page).getByLabel("Last name").fill("Lee");
    await drawer(page).getByLabel("Company").selectOption({ label: "Acme" });
    await drawer(page).getByRole("button", { name: "Create contact" }).click();
    const detail = page.getByTestId("sales-contact-detail");
    await expect.poll(() => detail.locator("p").first().textContent(), WAIT).toBe("Acme · lead");
    expect(await bodyOf("POST /contacts")).toEqual({ firstName: "Ana", lastName: "Lee", lifecycleStage: "lead", companyId: company!.id });
    const [contact] = (await tenant.directory()).crm[tenant.host]!.contacts as { id: string }[];

    await page.getByTestId("sales-tab-forecast").click();
    await page.getByTestId("sales-create-opportunity").click();
    await drawer(page).getByLabel("Name").fill("Renewal");
    await drawer(page).getByLabel("Primary contact").selectOption({ label: "Ana Lee" });
    await drawer(page).getByRole("button", { name: "Create opportunity" }).click();
    await drawer(page).waitFor({ state: "detached", ...WAIT });
    expect(await bodyOf("POST /opportunities")).toEqual({ name: "Renewal", salesStageId: "qualification", estimatedAmount: 0, primaryContactId: contact!.id });
    const [opportunity] = (await tenant.directory()).crm[tenant.host]!.opportunities as { id: string }[];
    const card = page.getByTestId(`sales-opportunity-${opportunity!.id}`);
    await inColumn(page, "qualification", opportunity!.id).waitFor(WAIT);
    expect(await card.textContent()).toContain("Ana Lee$0");
    expect(await page.getByTestId("sales-pipeline-stage-count-qualification").textContent()).toBe("1");

    // The directory holds its answer: the card is in its new column before the answer comes.
    const held = await tenant.directoryScript({ route: "PATCH /opportunities/:id", hold: true, times: 1 });
    await card.dragTo(page.getByTestId("sales-pipeline-stage-proposal"));
    await inColumn(page, "proposal", opportunity!.id).waitFor(WAIT);
    // The card moves before the request goes out: the tenant waits for the request itself.
    const [pending] = await tenant.directoryRequests({ route: "PATCH /opportunities/:id", count: 1 });
    expect(pending!.status).toBeNull();
    expect(JSON.parse(pending!.body!)).toEqual({ salesStageId: "proposal" });
    await tenant.directoryRelease({ id: held.id });
    await expect.poll(async () => (await tenant.directoryRequests({ route: "PATCH /opportunities/:id" }))[0]!.status, WAIT).toBe(200);

    await tenant.directoryScript({ route: "PATCH /opportunities/:id", status: 409, body: { message: "Stage is locked" }, times: 1 });
    await card.dragTo(page.getByTestId("sales-pipeline-stage-negotiation"));
    await expect.poll(() => page.getByTestId("sales-move-error").textContent(), WAIT).toBe("Stage is locked");
    await inColumn(page, "proposal", opportunity!.id).waitFor(WAIT);
    expect(await page.getByTestId("sales-pipeline-stage-count-negotiation").textContent()).toBe("0");

    // A drop onto its own column asks nothing of the directory.
    const patches = (await tenant.directoryRequests({ route: "PATCH /opportunities/:id" })).length;
    await card.dragTo(page.getByTestId("sales-pipeline-stage-proposal"));
    await page.getByLabel("Stage for Renewal").selectOption({ label: "Closed won" });
    await inColumn(page, "closed-won", opportunity!.id).waitFor(WAIT);
    // The card moves at once; its request reaches the directory a moment later.
    const movesSince = async () => (await tenant.directoryRequests({ route: "PATCH /opportunities/:id" })).map((r) => r.body).slice(patches);
    await expect.poll(movesSince, WAIT).toHaveLength(1);
    expect(await movesSince()).toEqual([JSON.stringify({ salesStageId: "closed-won" })]);
    await expect.poll(() => page.getByTestId("sales-move-error").count(), WAIT).toBe(0);
    const shot = process.env.SALES_SCREENSHOT;
    if (shot) await page.screenshot({ path: shot });

    await page.getByTestId("sales-tab-contacts").click();
    await detail.getByPlaceholder("Add a note…").fill("  Called about the renewal  ");
    await detail.getByRole("button", { name: "Add" }).click();
    await expect.poll(() => page.getByTestId("sales-activity-list").textContent(), WAIT).toBe("NOTECalled about the renewal");
    expect(await bodyOf("POST /activities")).toEqual({ type: "note", body: "Called about the renewal", contactId: contact!.id });
    expect(await detail.getByPlaceholder("Add a note…").inputValue()).toBe("");
    expect(await detail.getByTestId("sales-contact-opportunities").textContent()).toContain("Renewal");

    await page.getByTestId("sales-tab-tasks").click();
    await page.getByTestId("sales-create-task").click();
    await drawer(page).getByLabel("Label").fill("Send quote");
    await drawer(page).getByLabel("Contact").selectOption({ label: "Ana Lee" });
    await drawer(page).getByLabel("Due date").fill("2026-05-01");
    await drawer(page).getByRole("button", { name: "Create task" }).click();
    await drawer(page).waitFor({ state: "detached", ...WAIT });
    const [task] = (await tenant.directory()).crm[tenant.host]!.tasks as { id: string }[];
    const row = page.getByTestId(`sales-task-${task!.id}`);
    await expect.poll(() => row.textContent(), WAIT).toBe("Send quoteAna Lee · due 2026-05-01");
    await page.getByTestId(`sales-task-toggle-${task!.id}`).click();
    await expect.poll(() => row.getAttribute("data-status"), WAIT).toBe("done");
    expect(await bodyOf("PATCH /tasks/:id")).toEqual({ status: "done" });

    await page.getByTestId("sales-tab-contacts").click();
    await page.getByTestId("sales-delete-contact").click();
    await page.getByText("Select a contact to view details, opportunities, and activity.").waitFor(WAIT);
    await page.getByText("No contacts for this community yet.").waitFor(WAIT);
    // Showing the tab may fetch the pipeline too; what counts is a fetch after the deletion.
    const [deleted] = await tenant.directoryRequests({ route: "DELETE /contacts/:id" });
    const pipelineAfter = await tenant.directoryRequests({ route: "GET /pipeline", since: deleted!.at, count: 1, timeoutMs: 10_000 });
    expect(pipelineAfter.length).toBeGreaterThan(0);

    // Every CRM call named the member and its role.
    const calls = await crmRequests();
    expect(calls.length).toBeGreaterThan(20);
    for (const call of calls) {
      expect([call.route, call.headers["x-platform-role"], call.headers["x-platform-pubkey"], call.headers["x-community-host"]]).toEqual([call.route, "sales", pubkey, tenant.host]);
    }
  });

  test("the search sends q trimmed and none when blank; a seeded id holding / is one path component", async () => {
    const { page } = await open("sales", {
      contacts: [
        { id: "team/ana", firstName: "Ana", lastName: "Slash", lifecycleStage: "customer" },
        { id: "p2", firstName: "Bo", lastName: "Kim", email1: "bo@beta.test" },
      ],
    });
    const search = page.getByTestId("sales-contact-search");
    const lastListQuery = async () => (await tenant.directoryRequests({ route: "GET /contacts" })).at(-1)!.query;
    await page.getByTestId("sales-contacts-table").waitFor(WAIT);
    expect(await lastListQuery()).toBe("");

    await search.fill("  kim  ");
    await expect.poll(lastListQuery, WAIT).toBe("?q=kim");
    await expect.poll(() => page.getByTestId("sales-contacts-table").locator("tbody tr").count(), WAIT).toBe(1);
    await search.fill("   ");
    await expect.poll(async () => (await tenant.directoryRequests({ route: "GET /contacts" })).map((r) => r.query), WAIT).toEqual(["", "?q=kim", ""]);

    await page.getByTestId("sales-contact-team/ana").click();
    await expect.poll(() => page.getByTestId("sales-contact-detail").getByRole("heading", { level: 2 }).textContent(), WAIT).toBe("Ana Slash");
    const [one] = await tenant.directoryRequests({ route: "GET /contacts/:id", count: 1 });
    expect([one!.path, one!.params.id]).toEqual(["/directory/contacts/team%2Fana", "team/ana"]);
    const [notes] = await tenant.directoryRequests({ route: "GET /activities", count: 1 });
    expect(notes!.query).toBe("?contact_id=team%2Fana");
  });

  test("as support: the gate text alone, and nothing asked of the CRM", async () => {
    const { page } = await open("support");
    expect(await page.getByTestId("sales-page-content").textContent()).toBe(
      "SalesCommunity-scoped CRM for admin, builder, and sales roles.Switch to builder or sales to use the native Sales workspace.",
    );
    expect(await page.getByRole("tab").count()).toBe(0);
    expect(await crmRequests()).toEqual([]);
  });
});
