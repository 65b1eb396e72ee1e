// The CRM calls against a directory stand-in on the page's fetch: methods, paths, query keys,
// bodies and headers of all nineteen, the failure texts, ids kept to one path component, and the
// signed authorisation on the desktop transport.
import { beforeEach, describe, expect, test } from "vitest";
import { installFakeBridge } from "../../../test/fake-bridge";
import { INVALID_DIRECTORY_ID_MESSAGE } from "../../directory/client";
import { STUB_DIRECTORY_URL, installStubDirectory, type StubDirectory } from "../tickets/testing/stubDirectory";
import * as crm from "./directory";
import type { SalesClientContext } from "./model";

const KEY = "b".repeat(64);
const ctx: SalesClientContext = { directoryHttpUrl: STUB_DIRECTORY_URL, communityHost: "acme.test", role: "sales", pubkey: KEY };

let directory: StubDirectory;
beforeEach(() => {
  directory = installStubDirectory();
});

const contact = { id: "p1", name: "Ana Lee" };
const company = { id: "c1", label: "Acme" };
const opportunity = { id: "o1", label: "Renewal", salesStageId: "s1" };

type Call = [name: string, run: () => Promise<unknown>, method: string, path: string, query: string, body: unknown, answer: object, result: unknown];
const CALLS: Call[] = [
  ["fetchContacts", () => crm.fetchContacts(ctx), "GET", "/contacts", "", undefined, { contacts: [contact] }, [contact]],
  [
    "fetchContacts with every key",
    () => crm.fetchContacts(ctx, { search: "  ana  ", companyId: "c1", lifecycleStage: "lead" }),
    "GET",
    "/contacts",
    "?q=ana&company_id=c1&lifecycle_stage=lead",
    undefined,
    { contacts: [] },
    [],
  ],
  ["fetchContacts with a blank search", () => crm.fetchContacts(ctx, { search: "   " }), "GET", "/contacts", "", undefined, {}, []],
  ["fetchContact", () => crm.fetchContact(ctx, "p1"), "GET", "/contacts/p1", "", undefined, { contact }, contact],
  ["createContact", () => crm.createContact(ctx, { firstName: "Ana", lastName: "", lifecycleStage: "lead" }), "POST", "/contacts", "", { firstName: "Ana", lastName: "", lifecycleStage: "lead" }, { contact }, contact],
  ["updateContact", () => crm.updateContact(ctx, "p1", { firstName: "Ana", lastName: "Lee", lifecycleStage: "sql" }), "PATCH", "/contacts/p1", "", { firstName: "Ana", lastName: "Lee", lifecycleStage: "sql" }, { contact }, contact],
  ["deleteContact", () => crm.deleteContact(ctx, "p1"), "DELETE", "/contacts/p1", "", undefined, {}, undefined],
  ["fetchCompanies", () => crm.fetchCompanies(ctx), "GET", "/companies", "", undefined, { companies: [company] }, [company]],
  ["createCompany", () => crm.createCompany(ctx, { name: "Acme", domain: "acme.test" }), "POST", "/companies", "", { name: "Acme", domain: "acme.test" }, { company }, company],
  ["updateCompany", () => crm.updateCompany(ctx, "c1", { name: "Acme Inc" }), "PATCH", "/companies/c1", "", { name: "Acme Inc" }, { company }, company],
  ["deleteCompany", () => crm.deleteCompany(ctx, "c1"), "DELETE", "/companies/c1", "", undefined, {}, undefined],
  [
    "fetchPipeline",
    () => crm.fetchPipeline(ctx),
    "GET",
    "/pipeline",
    "",
    undefined,
    { stages: [{ id: "s1", label: "New" }], opportunities: [opportunity] },
    { stages: [{ id: "s1", label: "New" }], opportunities: [opportunity], deals: [] },
  ],
  ["createOpportunity", () => crm.createOpportunity(ctx, { name: "Renewal", salesStageId: "s1", estimatedAmount: 0 }), "POST", "/opportunities", "", { name: "Renewal", salesStageId: "s1", estimatedAmount: 0 }, { opportunity }, opportunity],
  ["updateOpportunity", () => crm.updateOpportunity(ctx, "o1", { name: "Renewal", salesStageId: "s1", estimatedAmount: 5 }), "PATCH", "/opportunities/o1", "", { name: "Renewal", salesStageId: "s1", estimatedAmount: 5 }, { opportunity }, opportunity],
  ["moveOpportunityStage", () => crm.moveOpportunityStage(ctx, "o1", "s2"), "PATCH", "/opportunities/o1", "", { salesStageId: "s2" }, { opportunity }, opportunity],
  ["deleteOpportunity", () => crm.deleteOpportunity(ctx, "o1"), "DELETE", "/opportunities/o1", "", undefined, {}, undefined],
  ["fetchActivities", () => crm.fetchActivities(ctx, { contactId: "p1" }), "GET", "/activities", "?contact_id=p1", undefined, { activities: [{ id: "a1", type: "note", body: "hi" }] }, [{ id: "a1", type: "note", body: "hi" }]],
  ["fetchActivities of an opportunity", () => crm.fetchActivities(ctx, { opportunityId: "o1" }), "GET", "/activities", "?opportunity_id=o1", undefined, { activities: [] }, []],
  ["createActivity", () => crm.createActivity(ctx, { type: "note", body: "hi", contactId: "p1" }), "POST", "/activities", "", { type: "note", body: "hi", contactId: "p1" }, { activity: { id: "a1", type: "note", body: "hi" } }, { id: "a1", type: "note", body: "hi" }],
  ["fetchTasks", () => crm.fetchTasks(ctx), "GET", "/tasks", "", undefined, { tasks: [{ id: "t1", label: "Call", status: "open" }] }, [{ id: "t1", label: "Call", status: "open" }]],
  ["createTask", () => crm.createTask(ctx, { label: "Call" }), "POST", "/tasks", "", { label: "Call" }, { task: { id: "t1", label: "Call", status: "open" } }, { id: "t1", label: "Call", status: "open" }],
  ["updateTaskStatus", () => crm.updateTaskStatus(ctx, "t1", "done"), "PATCH", "/tasks/t1", "", { status: "done" }, { task: { id: "t1", label: "Call", status: "done" } }, { id: "t1", label: "Call", status: "done" }],
];

describe("the calls", () => {
  test.each(CALLS)("%s", async (_name, run, method, path, query, body, answer, result) => {
    directory.route(`${method} ${path}`, { body: answer });
    await expect(run()).resolves.toEqual(result);
    expect(directory.requests).toHaveLength(1);
    const [sent] = directory.requests;
    expect(sent).toMatchObject({ method, path, query, body });
    expect(sent!.headers).toEqual({ "Content-Type": "application/json", "X-Community-Host": "acme.test", "X-Platform-Pubkey": KEY, "X-Platform-Role": "sales" });
  });

  test("without a key no key header goes, the role still does", async () => {
    directory.route("GET /tasks", { body: { tasks: [] } });
    await crm.fetchTasks({ ...ctx, pubkey: undefined });
    expect(directory.requests[0]!.headers).toEqual({ "Content-Type": "application/json", "X-Community-Host": "acme.test", "X-Platform-Role": "sales" });
  });

  test("a success without its record fails rather than showing nothing as saved", async () => {
    directory.route("POST /contacts", { body: { ok: true } });
    await expect(crm.createContact(ctx, { firstName: "Ana", lastName: "", lifecycleStage: "lead" })).rejects.toThrow("The directory's answer holds no contact");
  });
});

describe("failures", () => {
  test.each([
    ["the message", { status: 403, body: { message: "Sales role required", error: "forbidden" } }, "Sales role required"],
    ["the error when there is no message", { status: 404, body: { error: "not_found" } }, "not_found"],
    ["the status alone", { status: 500, body: {} }, "Directory request failed (500)"],
    ["a body that is not JSON", { status: 502, text: "<html>Bad gateway</html>" }, "Directory request failed (502)"],
  ])("%s", async (_name, reply, message) => {
    directory.route("PATCH /opportunities/o1", reply);
    await expect(crm.moveOpportunityStage(ctx, "o1", "s2")).rejects.toThrow(message);
  });
});

describe("ids in paths", () => {
  test("an id holding /, ? or # stays one path component", async () => {
    directory.route("GET /contacts/a%2Fb%3Fc%23d", { body: { contact } });
    await crm.fetchContact(ctx, "a/b?c#d");
    expect(directory.requests[0]).toMatchObject({ path: "/contacts/a%2Fb%3Fc%23d", query: "" });
  });

  test.each(["", ".", ".."])("the id %j is refused before anything is signed or sent", async (id) => {
    const bridge = installFakeBridge();
    await expect(crm.deleteContact(ctx, id)).rejects.toThrow(INVALID_DIRECTORY_ID_MESSAGE);
    await expect(crm.moveOpportunityStage(ctx, id, "s1")).rejects.toThrow(INVALID_DIRECTORY_ID_MESSAGE);
    expect(bridge.calls).toEqual([]);
    expect(directory.requests).toEqual([]);
  });
});

describe("on the desktop transport", () => {
  test("the call is signed for its URL and method, and carries the role", async () => {
    const bridge = installFakeBridge();
    bridge.handle("identity_sign_event", (args) => ({ ...(args.request as object), id: "1", pubkey: KEY, created_at: 1, sig: "2" }));
    bridge.handle("host_http_request", () => ({ status: 200, body: JSON.stringify({ opportunity }) }));
    await crm.moveOpportunityStage(ctx, "o1", "s2");
    const [signed] = bridge.callsOf("identity_sign_event");
    expect((signed!.args.request as { tags: string[][] }).tags.slice(0, 2)).toEqual([
      ["u", `${STUB_DIRECTORY_URL.slice(0, -1)}/opportunities/o1`],
      ["method", "PATCH"],
    ]);
    const [sent] = bridge.callsOf("host_http_request");
    const headers = (sent!.args.request as { headers: Record<string, string> }).headers;
    expect(headers["X-Platform-Role"]).toBe("sales");
    expect(headers.Authorization).toMatch(/^Nostr /);
  });
});
