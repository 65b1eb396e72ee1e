import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeDirectory, type FakeDirectory } from "../../../test/fake-directory";
import type { Routine } from "../../directory/client";
import { renderWithQueries } from "../../directory/panels/testPanels";
import { RoutineFormPanel, type RoutineFormPanelProps } from "./RoutineFormPanel";
import { RoutinesTab } from "./RoutinesTab";
import { runRoutineTest } from "./testRun";
import type { TestRunDesk } from "./testRunGate";

const KEY = "e".repeat(64);
const HARNESS = "https://acme.example/computer";
const READY: TestRunDesk = { sendReady: true, deskReady: true, sessionConnecting: false, harnessUrl: HARNESS };
const TARGET = { directoryHttpUrl: "https://acme.example/directory", communityHost: "acme.example", pubkey: KEY, botId: "Helper" };
const ROUTINE: Routine = {
  id: "r1",
  name: "Digest",
  cronExpr: "0 * * * *",
  prompt: "Summarise the day",
  timezone: "UTC",
  enabled: true,
  lastRunAt: "2025-03-05T14:07:00Z",
  lastStatus: "error",
};

let directory: FakeDirectory;
beforeEach(() => {
  directory = installFakeDirectory();
});

const byTestId = (id: string) => screen.getByTestId(id);
const button = (id: string) => byTestId(id) as HTMLButtonElement;
const type = (id: string, value: string) => fireEvent.change(byTestId(id), { target: { value } });
const sent = () => directory.requests.map((r) => [r.method, r.path, r.body]);

function show(props: Partial<RoutineFormPanelProps> = {}) {
  const onClose = vi.fn();
  renderWithQueries(<RoutineFormPanel {...TARGET} routine={null} desk={READY} onClose={onClose} {...props} />);
  return onClose;
}

function pickFromSchedule(item: string) {
  fireEvent.click(byTestId("routine-trigger-control"));
  fireEvent.pointerEnter(byTestId("routine-trigger-kind-schedule").parentElement!);
  fireEvent.click(byTestId(item));
}

describe("the computer panel's routine form", () => {
  test("a new routine is saved only when complete, with the agent's slug, trimmed texts, the cron and the switch", async () => {
    const onClose = show();
    expect(screen.getByRole("heading").textContent).toBe("New routine");
    expect(byTestId("routine-form-active").getAttribute("aria-checked")).toBe("true");
    expect(byTestId("routine-form-run-history").textContent).toBe("No runs yet — save the routine to start tracking history.");
    expect(screen.queryByTestId("routine-form-delete")).toBeNull();
    expect(button("routine-form-save").textContent).toBe("Create routine");
    expect(button("routine-form-save").disabled).toBe(true);
    type("routine-form-name", "  Standup ");
    expect(button("routine-form-save").disabled).toBe(true);
    type("routine-form-instruction", " Post the digest \n");
    expect(button("routine-form-save").disabled).toBe(false);

    pickFromSchedule("routine-trigger-schedule-custom-cron");
    type("routine-form-trigger-cron", "0 9 * *");
    expect(button("routine-form-save").disabled).toBe(true);
    type("routine-form-trigger-cron", "30 8 * * 1-5");
    pickFromSchedule("routine-trigger-timezone-America-Los_Angeles");
    fireEvent.click(byTestId("routine-form-active"));

    directory.route("POST /bots/helper/routines", { body: { routine: { id: "r9" } } });
    fireEvent.click(byTestId("routine-form-save"));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(sent()).toEqual([
      ["POST", "/directory/bots/helper/routines", { name: "Standup", prompt: "Post the digest", cronExpr: "30 8 * * 1-5", timezone: "America/Los_Angeles", enabled: false }],
    ]);
  });

  test("an existing routine: its fields, a refused save and delete keep the form open with their texts", async () => {
    const onClose = show({ routine: ROUTINE });
    expect(screen.getByRole("heading").textContent).toBe("Edit routine");
    expect((byTestId("routine-form-name") as HTMLInputElement).value).toBe("Digest");
    expect(byTestId("routine-trigger-control").textContent).toBe("On a schedule · Hourly · UTC");
    expect(byTestId("routine-form-run-history").textContent).toMatch(/^Triggered \(failed\) · /);

    directory.route("PATCH /bots/helper/routines/r1", { status: 403, body: { error: "admin_required" } });
    fireEvent.click(byTestId("routine-form-save"));
    await waitFor(() => expect(byTestId("routine-form-error").textContent).toBe("Only community admins can add or edit Host routines."));

    fireEvent.click(byTestId("routine-form-delete"));
    fireEvent.click(byTestId("routine-form-delete-cancel"));
    fireEvent.click(byTestId("routine-form-delete"));
    directory.route("DELETE /bots/helper/routines/r1", { status: 404, body: { error: "not_found" } });
    fireEvent.click(byTestId("routine-form-delete-confirm"));
    await waitFor(() => expect(byTestId("routine-form-error").textContent).toBe("Routine was not found — it may have been removed already."));
    expect(onClose).not.toHaveBeenCalled();

    directory.route("DELETE /bots/helper/routines/r1", { status: 204 });
    fireEvent.click(byTestId("routine-form-delete-confirm"));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(sent().map(([method, path]) => `${method} ${path}`)).toEqual([
      "PATCH /directory/bots/helper/routines/r1",
      "DELETE /directory/bots/helper/routines/r1",
      "DELETE /directory/bots/helper/routines/r1",
    ]);
    expect(sent()[0]![2]).toEqual({ name: "Digest", prompt: "Summarise the day", cronExpr: "0 * * * *", timezone: "UTC", enabled: true });
  });

  test("a routine that has not run yet says so; another routine opened starts the form afresh", () => {
    const { rerender } = renderWithQueries(<RoutineFormPanel {...TARGET} routine={{ ...ROUTINE, lastRunAt: null }} desk={READY} onClose={vi.fn()} />);
    expect(byTestId("routine-form-run-history").textContent).toBe("No runs yet.");
    type("routine-form-name", "Half edited");
    rerender(<RoutineFormPanel {...TARGET} routine={{ ...ROUTINE, id: "r2", name: "Other" }} desk={READY} onClose={vi.fn()} />);
    expect((byTestId("routine-form-name") as HTMLInputElement).value).toBe("Other");
    rerender(<RoutineFormPanel {...TARGET} routine={null} desk={READY} onClose={vi.fn()} />);
    expect((byTestId("routine-form-name") as HTMLInputElement).value).toBe("");
  });

  test.each<[string, Partial<TestRunDesk>, string | null]>([
    ["a pool error", { poolError: "Desk limit reached (3/2) — queue position 4" }, "Desk limit reached (3/2) — queue position 4"],
    ["a connecting desk", { sendReady: false, sessionConnecting: true }, "Connecting to your agent desk…"],
    ["a ready desk", {}, null],
  ])("the test run with %s", (_, over, hint) => {
    show({ routine: ROUTINE, desk: { ...READY, ...over } });
    expect(screen.queryByTestId("routine-form-test-run-hint")?.textContent ?? null).toBe(hint);
    expect(button("routine-form-test-run").disabled).toBe(hint !== null);
  });

  test("a test run without a harness bot makes one, then sends the routine's turn as the member", async () => {
    directory.route("GET /computer/api/bots", { body: { bots: [] } });
    directory.route("POST /computer/api/bots", { body: { bot: { id: "b1", name: "Ostra" } } });
    directory.route("POST /computer/api/bots/b1/messages", { body: {} });
    show();
    expect(button("routine-form-test-run").disabled).toBe(true);
    type("routine-form-instruction", " Check the inbox ");
    fireEvent.click(byTestId("routine-form-test-run"));
    await waitFor(() => expect(byTestId("routine-form-run-message").textContent).toBe("Test run sent to the bot."));
    expect(sent()).toEqual([
      ["GET", "/computer/api/bots", undefined],
      ["POST", "/computer/api/bots", { name: "Ostra", title: "Ostra", description: "Primary harness agent for routine test runs." }],
      ["POST", "/computer/api/bots/b1/messages", { text: "[Routine: Untitled routine]\n\nCheck the inbox", role: "builder", memberPubkey: KEY }],
    ]);
  });

  test("a failed test run shows the harness's text and leaves the form as it was", async () => {
    directory.route("GET /computer/api/bots", { body: { bots: [{ id: "other", name: "Helper" }, { id: "o1", name: "Ostra" }] } });
    directory.route("POST /computer/api/bots/o1/messages", { status: 503, body: { error: "Desk is asleep" } });
    show({ routine: ROUTINE });
    fireEvent.click(byTestId("routine-form-test-run"));
    await waitFor(() => expect(byTestId("routine-form-run-message").textContent).toBe("Desk is asleep"));
    expect(sent().at(-1)?.[2]).toEqual({ text: "[Routine: Digest]\n\nSummarise the day", role: "builder", memberPubkey: KEY });
    expect((byTestId("routine-form-name") as HTMLInputElement).value).toBe("Digest");
    expect(byTestId("routine-trigger-control").textContent).toBe("On a schedule · Hourly · UTC");
  });

  test.each<[string, TestRunDesk, string, string]>([
    ["a closed desk", { ...READY, deskReady: false }, "Do it", "Computer desk is not ready yet — wait for an isolated pool session or check compute settings."],
    ["a blank instruction", READY, "  \n", "Enter an instruction before running."],
  ])("a test run asked for with %s is refused before any request", async (_, desk, instruction, text) => {
    expect(await runRoutineTest(desk, { name: "", instruction })).toEqual({ kind: "error", text });
    expect(directory.requests).toEqual([]);
  });
});

describe("the Routines tab", () => {
  test("the list opens a routine or a new one in the form; closing returns to the list", async () => {
    directory.route("GET /bots/helper/routines", { body: { routines: [ROUTINE] } });
    renderWithQueries(<RoutinesTab {...TARGET} desk={READY} />);
    fireEvent.click(await screen.findByTestId("routine-row-r1"));
    expect((byTestId("routine-form-name") as HTMLInputElement).value).toBe("Digest");
    fireEvent.click(screen.getByRole("button", { name: "Close routine form" }));
    fireEvent.click(await screen.findByTestId("bot-routines-add"));
    expect((byTestId("routine-form-name") as HTMLInputElement).value).toBe("");
    expect(screen.getByRole("heading").textContent).toBe("New routine");
    fireEvent.click(byTestId("routine-form-close"));
    await screen.findByTestId("routine-row-r1");
  });

  test("a save answered after its form was closed and another routine opened leaves that form and what was typed in it", async () => {
    directory.route("GET /bots/helper/routines", { body: { routines: [ROUTINE, { ...ROUTINE, id: "r2", name: "Sweep" }] } });
    let answer: () => void = () => {};
    directory.route("PATCH /bots/helper/routines/r1", () => new Promise((resolve) => (answer = () => resolve({ body: { routine: {} } }))));
    const { client } = renderWithQueries(<RoutinesTab {...TARGET} desk={READY} />);
    fireEvent.click(await screen.findByTestId("routine-row-r1"));
    fireEvent.click(byTestId("routine-form-save"));
    await waitFor(() => expect(sent().map(([method]) => method)).toContain("PATCH"));
    fireEvent.click(byTestId("routine-form-close"));
    fireEvent.click(await screen.findByTestId("routine-row-r2"));
    type("routine-form-name", "Sweep the floor");

    await act(async () => answer());
    // The answer marks the list for a refresh, and B's form is still open with B's text.
    await waitFor(() => expect(client.getQueryCache().findAll({ queryKey: ["host-routines"] }).map((q) => q.state.isInvalidated)).toEqual([true]));
    expect((byTestId("routine-form-name") as HTMLInputElement).value).toBe("Sweep the floor");
    expect(screen.getByRole("heading").textContent).toBe("Edit routine");
  });
});
