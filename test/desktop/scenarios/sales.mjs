// (h) The sales CRM for a member whose role is "sales", with the feature on: the sales view from the
// primary menu, a company and a contact in it made in the editors, an opportunity made and moved by
// its stage select on the forecast board. Every CRM call reached the directory with the member's
// role and key (in the desktop program signed, and the signature holds); a catalogue view by its
// route.
import assert from "node:assert/strict";
import { atHome, until } from "./support.mjs";

const FEATURE_OVERRIDES_KEY = "platform-feature-overrides-v1";
const CRM_ROUTE = /^[A-Z]+ \/(contacts|companies|pipeline|opportunities|activities|tasks)\b/;

/** Sets a control of the open editor, found by its label, as typing or choosing would. */
function setField(app, label, value) {
  return app.run(
    `let [label, value] = args;
     const field = [...document.querySelectorAll('[data-testid="sales-drawer"] label')].find((l) => l.firstElementChild?.textContent === label);
     const control = field?.querySelector("input, select, textarea");
     if (!control) throw new Error("no field " + label);
     if (control instanceof HTMLSelectElement) {
       const option = [...control.options].find((o) => o.textContent === value);
       if (!option) throw new Error("no choice " + value + " in " + label);
       value = option.value;
     }
     const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(control), "value").set;
     setter.call(control, value);
     control.dispatchEvent(new Event(control instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));`,
    label,
    value,
  );
}

/** Presses the open editor's submit button once it is enabled. */
async function submit(app, text) {
  await app.waitUntil(`[...document.querySelectorAll('[data-testid="sales-drawer"] button[type="submit"]')].some((b) => b.textContent === args[0] && !b.disabled)`, { args: [text] });
  await app.run(`[...document.querySelectorAll('[data-testid="sales-drawer"] button[type="submit"]')].find((b) => b.textContent === args[0]).click();`, text);
  await app.waitGone("sales-drawer");
}

export default {
  name: "sales",
  title: "the sales CRM for the role sales: a company, a contact, an opportunity moved by its stage select, every call signed",
  async run({ app, a }) {
    const pubkey = await app.pubkey();
    const { members } = await a.directory();
    await a.directorySeed({ members: members.map((m) => (m.pubkey === pubkey ? { ...m, appRole: "sales" } : m)) });
    await app.run(
      `const stored = JSON.parse(localStorage.getItem(${JSON.stringify(FEATURE_OVERRIDES_KEY)}) || "{}");
       localStorage.setItem(${JSON.stringify(FEATURE_OVERRIDES_KEY)}, JSON.stringify({ ...stored, nativeSales: true }));`,
    );
    await app.reload();
    await atHome(app);
    const since = Date.now();

    await app.click("open-sales-view");
    await app.waitFor("sales-tab-contacts");
    assert.equal(await app.text("sales-tab-contacts"), "Contacts");

    await app.click("sales-tab-companies");
    await app.click("sales-create-company");
    await setField(app, "Name", "Northwind Traders");
    await setField(app, "Website", "northwind.example");
    await submit(app, "Create company");
    const company = await until(async () => (await a.directory()).crm?.[a.host]?.companies?.find((c) => c.label === "Northwind Traders"), Boolean, { what: "the company in the directory" });
    await until(() => app.text(`sales-company-${company.id}`), (t) => t === "Northwind Tradershttps://northwind.example", { what: "the company listed" });

    await app.click("sales-tab-contacts");
    await app.click("sales-create-contact");
    await setField(app, "First name", "Maya");
    await setField(app, "Last name", "Okafor");
    await setField(app, "Company", "Northwind Traders");
    await submit(app, "Create contact");
    await app.waitFor("sales-contact-detail");
    await until(() => app.run(`return document.querySelector('[data-testid="sales-contact-detail"] p')?.textContent ?? null;`), (t) => t === "Northwind Traders · lead", { what: "the new contact selected" });

    await app.click("sales-tab-forecast");
    await app.click("sales-create-opportunity");
    await setField(app, "Name", "Northwind renewal");
    await setField(app, "Amount", "12000");
    await setField(app, "Company", "Northwind Traders");
    await setField(app, "Primary contact", "Maya Okafor");
    await submit(app, "Create opportunity");
    const opportunity = await until(async () => (await a.directory()).crm?.[a.host]?.opportunities?.find((o) => o.label === "Northwind renewal"), Boolean, { what: "the opportunity in the directory" });
    const inColumn = (stage) => `document.querySelector('[data-testid="sales-pipeline-stage-${stage}"] [data-testid="sales-opportunity-${opportunity.id}"]')`;
    await app.waitUntil(inColumn(opportunity.salesStageId));

    // Moved by its stage select: the card changes column, and the directory keeps the new stage.
    const { stages } = (await a.directory()).crm[a.host];
    const target = stages.find((s) => s.id !== opportunity.salesStageId);
    await app.run(
      `const select = document.querySelector('[aria-label="Stage for Northwind renewal"]');
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, args[0]);
       select.dispatchEvent(new Event("change", { bubbles: true }));`,
      target.id,
    );
    await app.waitUntil(inColumn(target.id));
    await until(async () => (await a.directory()).crm[a.host].opportunities.find((o) => o.id === opportunity.id)?.salesStageId, (s) => s === target.id, { what: "the stage kept by the directory" });
    await app.waitUntil(`!document.querySelector('[data-testid="sales-forecast-board"] select:disabled')`);
    await app.screenshot("sales-forecast");

    // Every CRM call named the member and its role; the program signs each one, and it holds.
    const calls = (await a.directoryRequests({ since })).filter((r) => r.route !== null && CRM_ROUTE.test(r.route));
    for (const route of ["POST /companies", "POST /contacts", "POST /opportunities", "PATCH /opportunities/:id", "GET /pipeline", "GET /contacts", "GET /companies"]) {
      assert.ok(calls.some((c) => c.route === route), `no ${route} among ${calls.map((c) => c.route).join(", ")}`);
    }
    for (const call of calls) {
      assert.deepEqual([call.route, call.headers["x-platform-role"], call.headers["x-platform-pubkey"]], [call.route, "sales", pubkey]);
      if (app.runtime === "desktop") assert.deepEqual([call.route, call.nip98?.valid, call.nip98?.problem], [call.route, true, null]);
    }

    await app.go("#/projects");
    await app.waitFor("projects-page-content");
    await app.go("#/");
  },
};
