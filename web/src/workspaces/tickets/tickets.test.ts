import { beforeEach, describe, expect, test, vi } from "vitest";
import { createSupportTicket, fetchSupportTickets, updateSupportTicketStatus } from "./directory";
import { LOCAL_TICKETS_KEY, createLocalTicket, listLocalTickets, readLocalTickets, updateLocalTicketStatus } from "./localStore";
import { ticketsClientContext, type SupportTicket, type SupportTicketInput } from "./model";
import { fillLocalStorage } from "./testing/fullStorage";
import { STUB_DIRECTORY_URL, installStubDirectory, type StubDirectory } from "./testing/stubDirectory";

const input: SupportTicketInput = { title: "  Sidebar flickers ", repro: " Open it\n", severity: "high", area: "chat", appVersion: "1.2.3", selectedBot: "Ostra" };

const stored = (over: Partial<SupportTicket>): SupportTicket => ({
  id: "t",
  title: "t",
  repro: "r",
  severity: "low",
  area: "shell",
  status: "open",
  appVersion: null,
  selectedBot: null,
  reporterPubkey: null,
  reporterName: null,
  screenshotDataUrl: null,
  factoryCardUrl: null,
  createdAt: "2026-01-01T00:00:00.000Z",
  lastUpdated: "2026-01-01T00:00:00.000Z",
  ...over,
});

describe("the local store", () => {
  test("reads nothing from a missing key, text that is not JSON, or JSON that is not a list", () => {
    for (const text of [null, "{oops", '{"id":"x"}', "42"]) {
      if (text === null) localStorage.removeItem(LOCAL_TICKETS_KEY);
      else localStorage.setItem(LOCAL_TICKETS_KEY, text);
      expect(readLocalTickets()).toEqual([]);
    }
  });

  test("creates open tickets with local ids, trimmed, first in the store, listed newest first", () => {
    vi.useFakeTimers({ now: Date.parse("2026-03-01T10:00:00.000Z") });
    const first = createLocalTicket(input, "alpha.test");
    vi.setSystemTime(Date.parse("2026-03-01T10:00:05.000Z"));
    const second = createLocalTicket({ ...input, title: "Second", screenshotDataUrl: "data:image/webp;base64,AA", reporterName: "Ana" }, "alpha.test");
    vi.useRealTimers();

    expect(first.id).toMatch(/^local-1772359200000-[0-9a-z]{6}$/);
    expect(first).toMatchObject({
      title: "Sidebar flickers",
      repro: "Open it",
      severity: "high",
      area: "chat",
      status: "open",
      reporterPubkey: null,
      reporterName: null,
      screenshotDataUrl: null,
      factoryCardUrl: null,
      createdAt: "2026-03-01T10:00:00.000Z",
      lastUpdated: "2026-03-01T10:00:00.000Z",
      communityHost: "alpha.test",
    });
    expect(second).toMatchObject({ reporterName: "Ana", screenshotDataUrl: "data:image/webp;base64,AA" });
    expect(readLocalTickets().map((t) => t.id)).toEqual([second.id, first.id]);
    // Order by creation time even when the store was written in another order.
    localStorage.setItem(LOCAL_TICKETS_KEY, JSON.stringify([first, second]));
    expect(listLocalTickets("alpha.test").map((t) => t.id)).toEqual([second.id, first.id]);
  });

  test("lists and changes only the active community's tickets; older tickets without a community show everywhere", () => {
    localStorage.setItem(
      LOCAL_TICKETS_KEY,
      JSON.stringify([stored({ id: "a", communityHost: "alpha.test" }), stored({ id: "b", communityHost: "beta.test" }), stored({ id: "old" })]),
    );
    expect(listLocalTickets("alpha.test").map((t) => t.id)).toEqual(["a", "old"]);
    expect(listLocalTickets("beta.test").map((t) => t.id)).toEqual(["b", "old"]);

    expect(updateLocalTicketStatus("b", "done", "alpha.test")).toBeNull();
    expect(updateLocalTicketStatus("old", "done", "alpha.test")).toMatchObject({ id: "old", status: "done" });
    expect(readLocalTickets().map((t) => [t.id, t.status])).toEqual([["a", "open"], ["b", "open"], ["old", "done"]]);
  });

  test("a full storage fails the creation with the storage's message and keeps what was stored", () => {
    createLocalTicket(input, "alpha.test");
    const before = localStorage.getItem(LOCAL_TICKETS_KEY);
    const restore = fillLocalStorage();
    expect(() => createLocalTicket(input, "alpha.test")).toThrow("The quota has been exceeded.");
    restore();
    expect(localStorage.getItem(LOCAL_TICKETS_KEY)).toBe(before);
  });

  test.each(["{oops", '{"id":"x"}'])("a creation over stored text that is not a list (%s) fails and leaves it", (text) => {
    localStorage.setItem(LOCAL_TICKETS_KEY, text);
    expect(() => createLocalTicket(input, "alpha.test")).toThrow("The tickets kept on this device cannot be read, so this one was not saved over them.");
    expect(localStorage.getItem(LOCAL_TICKETS_KEY)).toBe(text);
  });

  test("without any storage nothing is listed and a creation says there is nowhere to keep it", () => {
    try {
      vi.stubGlobal("localStorage", undefined);
      expect(listLocalTickets("alpha.test")).toEqual([]);
      expect(() => createLocalTicket(input, "alpha.test")).toThrow("This window has no local storage to keep tickets in.");
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe("the directory calls", () => {
  let directory: StubDirectory;
  const ctx = ticketsClientContext({ directoryHttpUrl: STUB_DIRECTORY_URL, kavelPublicHost: "alpha.test" }, "support");
  beforeEach(() => {
    directory = installStubDirectory();
  });

  test("send the three headers to the directory without its trailing slash, and read its tickets", async () => {
    const remote = stored({ id: "r1", factoryCardUrl: "https://board.example/c/1" });
    directory.route("GET /support-tickets", { body: { tickets: [remote] } });
    directory.route("POST /support-tickets", { body: { ticket: remote } });
    directory.route("PATCH /support-tickets/a%2Fb%20c", { body: { ticket: { ...remote, status: "done" } } });

    expect(await fetchSupportTickets(ctx)).toEqual([remote]);
    expect(await createSupportTicket(ctx, input)).toEqual(remote);
    expect(await updateSupportTicketStatus(ctx, "a/b c", "done")).toMatchObject({ status: "done" });

    expect(directory.requests.map((r) => `${r.method} ${r.path}`)).toEqual(["GET /support-tickets", "POST /support-tickets", "PATCH /support-tickets/a%2Fb%20c"]);
    for (const r of directory.requests) {
      expect(r.headers).toEqual({ "Content-Type": "application/json", "X-Community-Host": "alpha.test", "X-Platform-Role": "support" });
    }
    expect(directory.requests[1]?.body).toEqual(input);
    expect(directory.requests[2]?.body).toEqual({ status: "done" });
    expect(readLocalTickets()).toEqual([]);
  });

  test.each<[string, (d: StubDirectory) => void]>([
    ["network failure", (d) => void (d.down = true)],
    ["server error", (d) => d.route("POST /support-tickets", { status: 503, body: { error: "unavailable" } })],
    ["unreadable body", (d) => d.route("POST /support-tickets", { text: "<html>proxy</html>" })],
    ["success without a ticket", (d) => d.route("POST /support-tickets", { body: { ok: true } })],
  ])("an unreachable directory (%s): the ticket is kept on this device and listed there", async (_, breakIt) => {
    breakIt(directory);
    directory.route("GET /support-tickets", { status: 502 });
    const ticket = await createSupportTicket(ctx, input);
    expect(ticket.id).toMatch(/^local-/);
    expect(ticket.communityHost).toBe("alpha.test");
    expect((await fetchSupportTickets(ctx)).map((t) => t.id)).toEqual([ticket.id]);
    expect(await updateSupportTicketStatus(ctx, ticket.id, "in_progress")).toMatchObject({ id: ticket.id, status: "in_progress" });
    await expect(updateSupportTicketStatus(ctx, "local-1-unknown", "done")).rejects.toThrow("Ticket not found");
  });

  test("a directory that refuses a ticket fails the creation with its text and keeps nothing", async () => {
    directory.route("POST /support-tickets", { status: 422, body: { message: "Title is too long" } });
    await expect(createSupportTicket(ctx, input)).rejects.toThrow("Title is too long");
    directory.route("POST /support-tickets", { status: 403, body: {} });
    await expect(createSupportTicket(ctx, input)).rejects.toThrow("Directory request failed (403)");
    expect(readLocalTickets()).toEqual([]);
  });

  test("a directory that never answers is given up on at the time limit", async () => {
    directory.route("POST /support-tickets", () => new Promise(() => {}));
    vi.mocked(fetch).mockImplementation(
      (_url, init) => new Promise((_, reject) => init?.signal?.addEventListener("abort", () => reject(init.signal?.reason as Error))),
    );
    vi.useFakeTimers();
    const pending = createSupportTicket(ctx, input);
    await vi.advanceTimersByTimeAsync(14_999);
    expect(readLocalTickets()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    const ticket = await pending;
    vi.useRealTimers();
    expect(ticket.id).toMatch(/^local-/);
  });
});
