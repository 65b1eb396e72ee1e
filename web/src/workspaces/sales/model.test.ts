import { describe, expect, test } from "vitest";
import {
  EMPTY_CONTACT_FIELDS,
  activityInput,
  amountOf,
  canUseSales,
  companyInput,
  contactFieldsOf,
  contactInput,
  formatUsd,
  nextTaskStatus,
  opportunityComplete,
  opportunityFieldsOf,
  opportunityInput,
  salesClientContext,
  taskInput,
  withOpportunityStage,
  type OpportunityFields,
  type SalesPipeline,
} from "./model";

describe("what the editors send", () => {
  test.each([
    ["a new contact starts at lead and leaves out what is empty", { ...EMPTY_CONTACT_FIELDS, firstName: "Ana" }, { firstName: "Ana", lastName: "", lifecycleStage: "lead" }],
    [
      "names as typed; email, phone, title and company when not blank",
      { firstName: " Ana ", lastName: "Lee", email: "ana@acme.test", phone: "+1 555", title: "CTO", lifecycleStage: "customer", companyId: "c1" },
      { firstName: " Ana ", lastName: "Lee", email: "ana@acme.test", phone: "+1 555", title: "CTO", lifecycleStage: "customer", companyId: "c1" },
    ],
    ["blank fields are left out", { ...EMPTY_CONTACT_FIELDS, lastName: "Lee", email: "  ", title: " ", phone: "" }, { firstName: "", lastName: "Lee", lifecycleStage: "lead" }],
  ])("contact: %s", (_name, fields, sent) => {
    expect(contactInput(fields)).toEqual(sent);
  });

  test.each([
    ["name trimmed, the website sent as domain", { name: "  Acme  ", industry: " Retail ", website: " acme.test " }, { name: "Acme", industry: "Retail", domain: "acme.test" }],
    ["empty industry and website left out", { name: "Acme", industry: "", website: "   " }, { name: "Acme" }],
  ])("company: %s", (_name, fields, sent) => {
    expect(companyInput(fields)).toEqual(sent);
  });

  const opportunity = (over: Partial<OpportunityFields>): OpportunityFields => ({
    name: "Renewal",
    description: "",
    salesStageId: "s1",
    amount: "",
    estimatedClose: "",
    companyId: "",
    primaryContactId: "",
    ...over,
  });
  test.each([
    ["an empty amount is 0; empty fields left out", opportunity({ name: "  Renewal " }), { name: "Renewal", salesStageId: "s1", estimatedAmount: 0 }],
    [
      "every field given",
      opportunity({ description: " Two seats ", amount: "1250.5", estimatedClose: "2026-04-01", companyId: "c1", primaryContactId: "p1" }),
      { name: "Renewal", description: "Two seats", salesStageId: "s1", estimatedAmount: 1250.5, estimatedClose: "2026-04-01", companyId: "c1", primaryContactId: "p1" },
    ],
  ])("opportunity: %s", (_name, fields, sent) => {
    expect(opportunityInput(fields)).toEqual(sent);
  });

  test.each([
    ["", 0],
    ["  ", 0],
    ["0", 0],
    ["42", 42],
    ["-1", null],
    ["abc", null],
  ])("the amount %j is %j", (text, amount) => {
    expect(amountOf(text)).toBe(amount);
  });

  test.each([
    [opportunity({}), true],
    [opportunity({ name: "  " }), false],
    [opportunity({ salesStageId: "" }), false],
    [opportunity({ amount: "-5" }), false],
  ])("the opportunity editor may save %#", (fields, ready) => {
    expect(opportunityComplete(fields)).toBe(ready);
  });

  test("a note is trimmed; a task leaves out an empty contact and due date", () => {
    expect(activityInput("  Called back  ", "p1")).toEqual({ type: "note", body: "Called back", contactId: "p1" });
    expect(taskInput({ label: " Send quote", contactId: "", dueDate: "" })).toEqual({ label: " Send quote" });
    expect(taskInput({ label: "Send quote", contactId: "p1", dueDate: "2026-05-01" })).toEqual({ label: "Send quote", contactId: "p1", dueDate: "2026-05-01" });
  });

  test("editing starts from the record: the amount as text, empty for 0; the date part of the close", () => {
    const base = { id: "o1", label: "Renewal", salesStageId: "s2" };
    expect(opportunityFieldsOf({ ...base, estimatedAmount: 0, estimatedClose: "2026-04-01T00:00:00Z" })).toMatchObject({ amount: "", estimatedClose: "2026-04-01", salesStageId: "s2" });
    expect(opportunityFieldsOf({ ...base, estimatedAmount: 900 })).toMatchObject({ amount: "900", estimatedClose: "" });
    expect(contactFieldsOf({ id: "p1", name: "Ana", firstName: "Ana", email1: "a@x.test", contactPhone1: null, lifecycleStage: null })).toEqual({
      ...EMPTY_CONTACT_FIELDS,
      firstName: "Ana",
      email: "a@x.test",
    });
  });
});

describe("rules of the page", () => {
  test.each([
    ["admin", true],
    ["builder", true],
    ["sales", true],
    ["support", false],
    ["member", false],
    ["", false],
    [null, false],
  ])("canUseSales(%j) is %s", (role, allowed) => {
    expect(canUseSales(role)).toBe(allowed);
  });

  test.each([
    ["open", "done"],
    ["done", "open"],
    ["waiting", "open"],
    ["", "open"],
  ])("toggling a task that is %j makes it %j", (status, next) => {
    expect(nextTaskStatus(status)).toBe(next);
  });

  test("dollars without cents; no amount is zero dollars", () => {
    const zero = formatUsd(0);
    expect(zero).toMatch(/0/);
    expect(zero).not.toMatch(/[.,]\d{2}\b/);
    expect(formatUsd(undefined)).toBe(zero);
    expect(formatUsd(null)).toBe(zero);
    expect(formatUsd(1234.56)).toBe(formatUsd(1235));
  });

  test("the client context leaves out a missing key", () => {
    const config = { directoryHttpUrl: "https://acme.test/directory", kavelPublicHost: "acme.test" };
    expect(salesClientContext(config, "sales", null)).toEqual({ directoryHttpUrl: "https://acme.test/directory", communityHost: "acme.test", role: "sales" });
    expect(salesClientContext(config, "admin", "k")).toMatchObject({ role: "admin", pubkey: "k" });
  });
});

describe("a stage move on the cached pipeline", () => {
  const pipeline: SalesPipeline = {
    stages: [
      { id: "s1", label: "Qualification" },
      { id: "s2", label: "Proposal" },
    ],
    opportunities: [
      { id: "o1", label: "Renewal", salesStageId: "s1", salesStageLabel: "Qualification" },
      { id: "o2", label: "Upsell", salesStageId: "s1", salesStageLabel: "Qualification" },
    ],
    deals: [{ id: "o1", label: "Renewal", salesStageId: "s1", salesStageLabel: "Qualification" }],
  };

  test("moves the opportunity in both lists and leaves the others and the original alone", () => {
    const moved = withOpportunityStage(pipeline, "o1", "s2");
    expect(moved.opportunities.map((o) => [o.id, o.salesStageId, o.salesStageLabel])).toEqual([
      ["o1", "s2", "Proposal"],
      ["o2", "s1", "Qualification"],
    ]);
    expect(moved.deals[0]).toMatchObject({ salesStageId: "s2", salesStageLabel: "Proposal" });
    expect(pipeline.opportunities[0]!.salesStageId).toBe("s1");
  });

  test("an unknown stage keeps the old label", () => {
    const moved = withOpportunityStage(pipeline, "o1", "gone");
    expect(moved.opportunities[0]).toMatchObject({ salesStageId: "gone", salesStageLabel: "Qualification" });
    expect(moved.deals[0]).toMatchObject({ salesStageId: "gone", salesStageLabel: "Qualification" });
  });
});
