// The page over a directory stand-in: the role gate, the drawer's life around a save, the board's
// drag rules and the task rows.
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { appQueryClient } from "../../shell/queryClient";
import { STUB_DIRECTORY_URL, installStubDirectory, type StubDirectory } from "../tickets/testing/stubDirectory";
import { OPPORTUNITY_DRAG_TYPE } from "./ForecastBoard";
import type { SalesPipeline } from "./model";
import { SalesPage } from "./SalesPage";

const config = { directoryHttpUrl: STUB_DIRECTORY_URL, kavelPublicHost: "acme.test" };
let directory: StubDirectory;

beforeEach(() => {
  appQueryClient.clear();
  directory = installStubDirectory();
  directory.route("GET /contacts", { body: { contacts: [] } });
  directory.route("GET /companies", { body: { companies: [] } });
});
afterEach(() => appQueryClient.clear());

const renderPage = (role = "sales") => render(<SalesPage config={config} role={role} pubkey={"d".repeat(64)} />);
const byId = (id: string) => screen.getByTestId(id);

describe("the role gate", () => {
  test.each(["support", "member"])("%s sees the gate text and nothing is asked of the directory", (role) => {
    renderPage(role);
    const page = byId("sales-page-content");
    expect(page.textContent).toBe(
      "SalesCommunity-scoped CRM for admin, builder, and sales roles.Switch to builder or sales to use the native Sales workspace.",
    );
    expect(within(page).getAllByText(/^(builder|sales)$/).map((e) => e.tagName)).toEqual(["STRONG", "STRONG"]);
    expect(screen.queryByRole("tab")).toBeNull();
    expect(directory.requests).toEqual([]);
  });

  test.each(["admin", "builder", "sales"])("%s gets the tabs, contacts first", async (role) => {
    renderPage(role);
    expect(byId("sales-page-content").textContent).toContain("Contacts, companies, forecast, and tasks for acme.test.");
    expect(screen.getAllByRole("tab").map((t) => t.dataset.testid)).toEqual(["sales-tab-contacts", "sales-tab-companies", "sales-tab-forecast", "sales-tab-tasks"]);
    expect(byId("sales-tab-contacts").getAttribute("aria-selected")).toBe("true");
    expect(await screen.findByText("No contacts for this community yet.")).toBeTruthy();
  });
});

describe("the drawer", () => {
  test("a failed save keeps it open with what was typed; a good one closes it and selects the new contact", async () => {
    directory.route("POST /contacts", { status: 409, body: { message: "A contact with this email exists" } });
    renderPage();
    fireEvent.click(byId("sales-create-contact"));
    const drawer = byId("sales-drawer");
    expect(within(drawer).getByRole("heading").textContent).toBe("New contact");
    fireEvent.change(within(drawer).getByLabelText("First name"), { target: { value: "Ana" } });
    fireEvent.click(within(drawer).getByRole("button", { name: "Create contact" }));
    expect((await within(drawer).findByRole("alert")).textContent).toBe("A contact with this email exists");
    expect((within(byId("sales-drawer")).getByLabelText("First name") as HTMLInputElement).value).toBe("Ana");

    const ana = { id: "p1", name: "Ana", firstName: "Ana", lifecycleStage: "lead" };
    directory.route("POST /contacts", { body: { contact: ana } });
    directory.route("GET /contacts", { body: { contacts: [ana] } });
    directory.route("GET /contacts/p1", { body: { contact: ana } });
    directory.route("GET /pipeline", { body: { stages: [], opportunities: [], deals: [] } });
    directory.route("GET /activities", { body: { activities: [] } });
    fireEvent.click(within(drawer).getByRole("button", { name: "Create contact" }));
    await waitFor(() => expect(screen.queryByTestId("sales-drawer")).toBeNull());
    expect(within(await screen.findByTestId("sales-contact-detail")).getByRole("heading", { level: 2 }).textContent).toBe("Ana");
    expect(byId("sales-contact-p1").dataset.selected).toBe("true");
  });

  test("a click on the dimmed page closes it; the panel itself does not", () => {
    renderPage();
    fireEvent.click(byId("sales-create-contact"));
    fireEvent.click(within(byId("sales-drawer")).getByLabelText("First name"));
    expect(screen.queryByTestId("sales-drawer")).not.toBeNull();
    fireEvent.click(byId("sales-drawer-backdrop"));
    expect(screen.queryByTestId("sales-drawer")).toBeNull();
  });
});

describe("the forecast board", () => {
  const pipeline: SalesPipeline = {
    stages: [
      { id: "s1", label: "Qualification" },
      { id: "s2", label: "Proposal" },
    ],
    opportunities: [{ id: "o1", label: "Renewal", salesStageId: "s1", salesStageLabel: "Qualification", estimatedAmount: 0, primaryContactName: "Ana Lee" }],
    deals: [],
  };
  const dataTransfer = (id = "") => {
    const data = new Map([[OPPORTUNITY_DRAG_TYPE, id]]);
    return { setData: vi.fn((k: string, v: string) => data.set(k, v)), getData: (k: string) => data.get(k) ?? "" };
  };
  async function showBoard() {
    // The directory keeps what it accepts: the fetch after a move shows it.
    let served = pipeline;
    directory.route("GET /pipeline", () => ({ body: served }));
    directory.route("PATCH /opportunities/o1", (request) => {
      const { salesStageId } = request.body as { salesStageId: string };
      served = { ...served, opportunities: served.opportunities.map((o) => ({ ...o, salesStageId })) };
      return { body: { opportunity: served.opportunities[0] } };
    });
    renderPage();
    fireEvent.click(byId("sales-tab-forecast"));
    return screen.findByTestId("sales-opportunity-o1");
  }
  const patches = () => directory.requests.filter((r) => r.method === "PATCH");

  test("columns in order with their counts; the card's byline falls back to the primary contact", async () => {
    const card = await showBoard();
    expect(within(byId("sales-forecast-board")).getAllByRole("heading").map((h) => h.textContent)).toEqual(["Qualification", "Proposal"]);
    expect(byId("sales-pipeline-stage-s1").contains(card)).toBe(true);
    expect(byId("sales-pipeline-stage-count-s1").textContent).toBe("1");
    expect(card.textContent).toContain("Ana Lee");
    expect(screen.getByLabelText("Stage for Renewal")).toBeTruthy();
  });

  test("a drag from the stage select is cancelled; from the card it carries the id to move", async () => {
    const card = await showBoard();
    const select = screen.getByLabelText("Stage for Renewal");
    fireEvent.mouseDown(select);
    const fromSelect = dataTransfer();
    expect(fireEvent.dragStart(card, { dataTransfer: fromSelect })).toBe(false);
    expect(fromSelect.setData).not.toHaveBeenCalled();
    fireEvent.mouseUp(select);

    const drag = dataTransfer();
    expect(fireEvent.dragStart(card, { dataTransfer: drag })).toBe(true);
    expect(drag.setData).toHaveBeenCalledWith(OPPORTUNITY_DRAG_TYPE, "o1");
  });

  test("a drop on its own column sends nothing; on another it moves at once", async () => {
    await showBoard();
    fireEvent.dragOver(byId("sales-pipeline-stage-s2"), { dataTransfer: dataTransfer() });
    expect(byId("sales-pipeline-stage-s2").dataset.dropTarget).toBe("true");
    fireEvent.drop(byId("sales-pipeline-stage-s1"), { dataTransfer: dataTransfer("o1") });
    expect(patches()).toEqual([]);
    expect(byId("sales-pipeline-stage-s2").dataset.dropTarget).toBe("false");
    fireEvent.drop(byId("sales-pipeline-stage-s2"), { dataTransfer: dataTransfer("o1") });
    await waitFor(() => expect(byId("sales-pipeline-stage-s2").contains(byId("sales-opportunity-o1"))).toBe(true));
    expect(patches().map((r) => r.body)).toEqual([{ salesStageId: "s2" }]);
  });
});

describe("tasks", () => {
  test("rows say whose task it is and when it is due; the toggle opens anything that is not open", async () => {
    directory.route("GET /tasks", {
      body: {
        tasks: [
          { id: "t1", label: "Send quote", status: "open", contactName: "Ana Lee", dueDate: "2026-05-01" },
          { id: "t2", label: "Book demo", status: "waiting" },
        ],
      },
    });
    directory.route("PATCH /tasks/t2", { body: { task: { id: "t2" } } });
    renderPage();
    fireEvent.click(byId("sales-tab-tasks"));
    const list = await screen.findByTestId("sales-tasks-list");
    expect(within(list).getAllByRole("listitem").map((li) => li.textContent)).toEqual(["Send quoteAna Lee · due 2026-05-01", "Book demoNo contact"]);
    await act(async () => fireEvent.click(byId("sales-task-toggle-t2")));
    await waitFor(() => expect(directory.requests.find((r) => r.method === "PATCH")?.body).toEqual({ status: "open" }));
  });
});

describe("malformed CRM answers", () => {
  const ana = { id: "p1", name: "Ana Lima", email1: "ana@acme.test", lifecycleStage: "lead" };
  test.each<[string, unknown, string[]]>([
    ["a contact whose name is no text", [{ id: "p2", name: 7, firstName: "Bo", lastName: "Ek" }, ana], ["Bo Ek", "Ana Lima"]],
    ["null entries and contacts without an id", [null, { name: "Nobody" }, ana], ["Ana Lima"]],
    ["fields of the wrong types", [{ ...ana, email1: 5, lifecycleStage: ["lead"], companyLabel: {} }], ["Ana Lima"]],
    ["a list that is an object", { p1: ana }, []],
  ])("%s: the contacts list keeps the good ones", async (_name, contacts, names) => {
    directory.route("GET /contacts", { body: { contacts } });
    directory.route("GET /pipeline", { body: { stages: [null, { id: "s1", label: 3 }], opportunities: "none", deals: [{ id: "o1", label: 9 }] } });
    renderPage();
    if (names.length === 0) {
      expect(await screen.findByText("No contacts for this community yet.")).toBeTruthy();
      return;
    }
    const table = await screen.findByTestId("sales-contacts-table");
    expect(within(table).getAllByRole("row").slice(1).map((row) => row.querySelector("td")?.textContent)).toEqual(names);
    fireEvent.click(within(table).getAllByRole("row")[1]!);
    expect(await screen.findByTestId("sales-contact-detail")).toBeTruthy();
  });
});
