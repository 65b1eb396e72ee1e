import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { appQueryClient } from "../../shell/queryClient";
import { LOCAL_TICKETS_KEY, readLocalTickets } from "./localStore";
import type { SupportTicket } from "./model";
import { fillLocalStorage } from "./testing/fullStorage";
import { installStubDirectory, type StubDirectory, type StubReply } from "./testing/stubDirectory";
import { compressScreenshot } from "./screenshot";
import { TicketsPanel } from "./TicketsPanel";

vi.mock("./screenshot", async (importOriginal) => ({ ...(await importOriginal<typeof import("./screenshot")>()), compressScreenshot: vi.fn() }));

let directory: StubDirectory;
let remote: SupportTicket[];

const ticket = (over: Partial<SupportTicket>): SupportTicket => ({
  id: "r1",
  title: "Sidebar flickers",
  repro: "Open the sidebar",
  severity: "high",
  area: "chat",
  status: "open",
  appVersion: "1.0.0",
  selectedBot: "Ostra",
  reporterPubkey: null,
  reporterName: "Ana",
  screenshotDataUrl: null,
  factoryCardUrl: null,
  createdAt: "2026-01-01T00:00:00.000Z",
  lastUpdated: "2026-01-01T00:00:00.000Z",
  ...over,
});

beforeEach(() => {
  appQueryClient.clear();
  directory = installStubDirectory();
  remote = [];
  directory.route("GET /support-tickets", () => ({ body: { tickets: remote } }));
});
afterEach(() => appQueryClient.clear());

/** A reply held back until `release`. */
function held(reply: StubReply) {
  let release: () => void = () => {};
  const answer = () => new Promise<StubReply>((resolve) => (release = () => resolve(reply)));
  return { answer, release: () => act(async () => release()) };
}

const byId = (id: string) => screen.getByTestId(id);
const column = (status: string) => byId(`tickets-column-${status}`);
const cardIdsIn = (status: string) =>
  within(column(status))
    .queryAllByTestId(/^ticket-card-/)
    .map((c) => c.dataset.testid!.slice("ticket-card-".length));

async function renderPanel() {
  render(<TicketsPanel role="support" identityPubkey={"a".repeat(64)} activeBotChannelId={null} />);
  await screen.findByTestId("tickets-kanban-board");
}

function fillForm(title = "Crash on start", repro = "Start the app") {
  fireEvent.click(byId("tickets-toggle-form"));
  fireEvent.change(byId("tickets-input-title"), { target: { value: title } });
  fireEvent.change(byId("tickets-input-repro"), { target: { value: repro } });
}

function dataTransfer() {
  const data: Record<string, string> = {};
  return {
    setData: (type: string, value: string) => void (data[type] = value),
    getData: (type: string) => data[type] ?? "",
  };
}

// Rendering the board and its refetches take a few seconds on a loaded machine.
describe("TicketsPanel", { timeout: 20_000 }, () => {
  test("shows the context it gathered and the empty board", async () => {
    await renderPanel();
    await waitFor(() => expect(byId("tickets-auto-context").textContent).toMatch(/^v.+ · Ostra$/));
    for (const status of ["open", "in_progress", "done"]) expect(within(column(status)).getByText("No tickets")).toBeTruthy();
    expect(directory.requests[0]?.headers["X-Platform-Role"]).toBe("support");
  });

  test("a new ticket shows at once and is replaced by the directory's, with its factory card", async () => {
    await renderPanel();
    const post = held({ body: { ticket: ticket({ id: "r9", title: "Crash on start", factoryCardUrl: "https://board.example/c/9" }) } });
    directory.route("POST /support-tickets", post.answer);
    fillForm();
    expect(byId("tickets-toggle-form").textContent).toBe("Hide form");
    fireEvent.click(byId("tickets-submit-button"));
    await waitFor(() => expect(cardIdsIn("open")[0]).toMatch(/^optimistic-\d+$/));
    expect(byId("tickets-submit-button").textContent).toBe("Submitting…");
    expect(directory.requests.at(-1)?.body).toMatchObject({ title: "Crash on start", repro: "Start the app", severity: "medium", area: "shell", selectedBot: "Ostra" });

    remote = [ticket({ id: "r9", title: "Crash on start", factoryCardUrl: "https://board.example/c/9" })];
    await post.release();
    await waitFor(() => expect(cardIdsIn("open")).toEqual(["r9"]));
    expect(byId("tickets-submit-message").textContent).toBe("Ticket submitted — surfaced on the Velkor factory board.");
    expect(byId("tickets-submit-message").className).toContain("text-green");
    expect(screen.queryByTestId("tickets-submit-form")).toBeNull();
    const link = byId("ticket-factory-link-r9") as HTMLAnchorElement;
    expect([link.href, link.target, link.rel]).toEqual(["https://board.example/c/9", "_blank", "noopener noreferrer"]);
    await waitFor(() => expect(directory.requests.filter((r) => r.method === "GET").length).toBeGreaterThanOrEqual(2));
  });

  test("a refused ticket is taken off the board, its text shown under the kept form, nothing stored", async () => {
    await renderPanel();
    directory.route("POST /support-tickets", { status: 422, body: { message: "Title is too long" } });
    fillForm("Too long a title");
    fireEvent.click(byId("tickets-submit-button"));
    expect(await within(byId("tickets-submit-form")).findByText("Title is too long")).toBeTruthy();
    expect(cardIdsIn("open")).toEqual([]);
    expect((byId("tickets-input-title") as HTMLInputElement).value).toBe("Too long a title");
    expect(readLocalTickets()).toEqual([]);
  });

  test("offline: the ticket is kept on this device and listed first; a full storage shows its message under the form", async () => {
    directory.down = true;
    await renderPanel();
    fillForm();
    fireEvent.click(byId("tickets-submit-button"));
    await waitFor(() => expect(cardIdsIn("open")[0]).toMatch(/^local-\d+-[0-9a-z]{6}$/));
    expect(byId("tickets-submit-message").textContent).toBe("Not sent: the directory could not be reached, so the ticket was saved on this device only.");
    expect(byId("tickets-submit-message").className).toContain("text-destructive");
    const stored = localStorage.getItem(LOCAL_TICKETS_KEY);

    const restore = fillLocalStorage("Storage is full");
    fillForm("Second");
    fireEvent.click(byId("tickets-submit-button"));
    expect(await within(byId("tickets-submit-form")).findByText("Storage is full")).toBeTruthy();
    restore();
    expect(cardIdsIn("open")).toHaveLength(1);
    expect(localStorage.getItem(LOCAL_TICKETS_KEY)).toBe(stored);
  });

  test("a directory answering 5xx: the ticket is kept here and not reported as submitted", async () => {
    await renderPanel();
    directory.route("POST /support-tickets", { status: 503, body: { error: "unavailable" } });
    fillForm();
    fireEvent.click(byId("tickets-submit-button"));
    await waitFor(() => expect(byId("tickets-submit-message").textContent).toBe("Not sent: the directory could not be reached, so the ticket was saved on this device only."));
    expect(readLocalTickets().map((t) => t.title)).toEqual(["Crash on start"]);
  });

  test("only the screenshot chosen last counts; one finished after a new choice, Cancel or a submit is dropped", async () => {
    const pending = new Map<string, (url: string) => void>();
    vi.mocked(compressScreenshot).mockImplementation((file) => new Promise((resolve) => pending.set((file as File).name, resolve)));
    const finish = (name: string) => act(async () => pending.get(name)?.(`data:image/webp;base64,${name}`));
    const choose = (name: string) => fireEvent.change(byId("tickets-input-screenshot"), { target: { files: [new File(["x"], name, { type: "image/png" })] } });
    const posted = () => directory.requests.filter((r) => r.method === "POST").map((r) => (r.body as { screenshotDataUrl?: string }).screenshotDataUrl ?? null);
    await renderPanel();
    directory.route("POST /support-tickets", { status: 422, body: { message: "Refused" } });

    // A new choice: the first file's late result does not replace the second's.
    fillForm();
    choose("first");
    choose("second");
    await finish("second");
    await finish("first");
    fireEvent.click(byId("tickets-submit-button"));
    await within(byId("tickets-submit-form")).findByText("Refused");

    // A submit while compressing: the refused form does not pick the result up afterwards.
    choose("during-submit");
    fireEvent.click(byId("tickets-submit-button"));
    await finish("during-submit");
    await waitFor(() => expect(posted()).toHaveLength(2));
    await waitFor(() => expect((byId("tickets-submit-button") as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(byId("tickets-submit-button"));
    await waitFor(() => expect(posted()).toHaveLength(3));

    // Cancel: the thrown-away file's result does not come back with the next form.
    choose("cancelled");
    fireEvent.click(screen.getByText("Cancel"));
    await finish("cancelled");
    fillForm();
    fireEvent.click(byId("tickets-submit-button"));
    await waitFor(() => expect(posted()).toHaveLength(4));
    expect(posted()).toEqual(["data:image/webp;base64,second", null, null, null]);
  });

  test("the status select moves a card, and a failed change puts it back", async () => {
    remote = [ticket({ id: "r1" }), ticket({ id: "r2", title: "Other" })];
    await renderPanel();
    const patch = held({ body: { ticket: ticket({ id: "r1", status: "done" }) } });
    directory.route("PATCH /support-tickets/r1", patch.answer);
    fireEvent.change(screen.getByLabelText("Status for Sidebar flickers"), { target: { value: "done" } });
    await waitFor(() => expect(cardIdsIn("done")).toEqual(["r1"]));
    expect((screen.getByLabelText("Status for Other") as HTMLSelectElement).disabled).toBe(true);
    remote = [ticket({ id: "r1", status: "done" }), ticket({ id: "r2", title: "Other" })];
    await patch.release();
    await waitFor(() => expect((screen.getByLabelText("Status for Other") as HTMLSelectElement).disabled).toBe(false));

    // The directory fails and this device has no such ticket: "Ticket not found", the card goes back.
    directory.route("PATCH /support-tickets/r2", { status: 500 });
    fireEvent.change(screen.getByLabelText("Status for Other"), { target: { value: "in_progress" } });
    await waitFor(() => expect(directory.requests.some((r) => r.path === "/support-tickets/r2")).toBe(true));
    await waitFor(() => expect(cardIdsIn("open")).toEqual(["r2"]));
    expect(cardIdsIn("in_progress")).toEqual([]);
  });

  test("drag and drop: another column changes the status, the own column and drags from controls send nothing", async () => {
    remote = [ticket({ id: "r1" })];
    await renderPanel();
    directory.route("PATCH /support-tickets/r1", { body: { ticket: ticket({ id: "r1", status: "in_progress" }) } });
    const card = byId("ticket-card-r1");
    const patches = () => directory.requests.filter((r) => r.method === "PATCH");

    const fromSelect = dataTransfer();
    fireEvent.dragStart(screen.getByLabelText("Status for Sidebar flickers"), { dataTransfer: fromSelect });
    expect(fromSelect.getData("text/ticket-id")).toBe("");

    const own = dataTransfer();
    fireEvent.dragStart(card, { dataTransfer: own });
    expect(own.getData("text/ticket-id")).toBe("r1");
    expect(card.className).toContain("opacity-50");
    fireEvent.drop(column("open"), { dataTransfer: own });
    expect(patches()).toEqual([]);

    const move = dataTransfer();
    fireEvent.dragStart(card, { dataTransfer: move });
    fireEvent.dragEnter(column("in_progress"), { dataTransfer: move });
    const heading = within(column("in_progress")).getByText("In progress");
    fireEvent.dragEnter(heading, { dataTransfer: move });
    fireEvent.dragLeave(column("in_progress"), { dataTransfer: move });
    expect(column("in_progress").dataset.highlighted).toBe("true");
    fireEvent.dragLeave(heading, { dataTransfer: move });
    expect(column("in_progress").dataset.highlighted).toBeUndefined();
    fireEvent.dragEnter(column("in_progress"), { dataTransfer: move });
    fireEvent.drop(column("in_progress"), { dataTransfer: move });
    expect(column("in_progress").dataset.highlighted).toBeUndefined();
    await waitFor(() => expect(patches().map((r) => r.body)).toEqual([{ status: "in_progress" }]));
  });

  test.each<[string, string | null, boolean]>([
    ["an https card", "https://board.example/c/1", true],
    ["a script address", "javascript:alert(1)", false],
    ["credentials in the address", "https://user:secret@board.example/c/1", false],
    ["a data address", "data:text/html,<b>x</b>", false],
  ])("the factory link for %s", async (_, url, shown) => {
    remote = [ticket({ id: "r1", factoryCardUrl: url })];
    await renderPanel();
    expect(screen.queryByTestId("ticket-factory-link-r1") !== null).toBe(shown);
  });

  test("a thumbnail only for an image data address", async () => {
    remote = [
      ticket({ id: "img", screenshotDataUrl: "data:image/webp;base64,AAAA" }),
      ticket({ id: "web", screenshotDataUrl: "https://tracker.example/pixel.png" }),
    ];
    await renderPanel();
    expect(byId("ticket-card-img").querySelector("img")?.getAttribute("src")).toBe("data:image/webp;base64,AAAA");
    expect(byId("ticket-card-web").querySelector("img")).toBeNull();
  });

  test("a screenshot over 5 MB is refused with the message in the failure colour; Cancel clears all", async () => {
    await renderPanel();
    fillForm();
    const big = new File(["x"], "shot.png", { type: "image/png" });
    Object.defineProperty(big, "size", { value: 5_000_001 });
    fireEvent.change(byId("tickets-input-screenshot"), { target: { files: [big] } });
    await waitFor(() => expect(byId("tickets-submit-message").textContent).toBe("Screenshot must be under 5 MB."));
    expect(byId("tickets-submit-message").className).toContain("text-destructive");
    fireEvent.click(screen.getByText("Cancel"));
    expect(screen.queryByTestId("tickets-submit-message")).toBeNull();
    fireEvent.click(byId("tickets-toggle-form"));
    expect((byId("tickets-input-title") as HTMLInputElement).value).toBe("");
    expect((byId("tickets-input-severity") as HTMLSelectElement).value).toBe("medium");
    expect((byId("tickets-submit-button") as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("malformed ticket lists", { timeout: 20_000 }, () => {
  test("null entries, tickets without an id and fields of the wrong types: the board keeps the good tickets", async () => {
    remote = [null, { title: "No id" }, { ...ticket({ id: "r2" }), title: 5, repro: ["x"], status: "open", reporterName: {} }, ticket({})] as unknown as SupportTicket[];
    await renderPanel();
    await waitFor(() => expect(cardIdsIn("open")).toEqual(["r2", "r1"]));
  });
});
