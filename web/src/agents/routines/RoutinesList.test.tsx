import { fireEvent, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeDirectory, type FakeDirectory } from "../../../test/fake-directory";
import { renderWithQueries } from "../../directory/panels/testPanels";
import { RoutinesList, type RoutinesListProps } from "./RoutinesList";

const KEY = "d".repeat(64);
const TARGET = { directoryHttpUrl: "https://acme.example/directory/", communityHost: "acme.example", pubkey: KEY };
const RAN = "2025-03-05T14:07:00Z";
const ROUTINES = [
  { id: "r1", name: "Digest", cronExpr: "0 9 * * 1-5", prompt: "p", timezone: "UTC", enabled: true, lastRunAt: RAN, lastStatus: "success" },
  { id: "r2", name: "Sweep", cronExpr: "0 0 31 2 *", prompt: "p", timezone: "UTC", enabled: false },
];

let directory: FakeDirectory;
beforeEach(() => {
  directory = installFakeDirectory();
});

const byTestId = (id: string) => screen.getByTestId(id);
const show = (props: Partial<RoutinesListProps> = {}) => renderWithQueries(<RoutinesList {...TARGET} botId="zezi-voz" {...props} />);

describe("the routines list", () => {
  test.each([
    ["the built-in agent's older id", "zezi-voz", "ostra"],
    ["no conversation", null, "ostra"],
    ["another agent", " Helper ", "helper"],
  ])("%s lists the routines of %s", async (_, botId, slug) => {
    directory.route(`GET /bots/${slug}/routines`, { body: { routines: [] } });
    show({ botId });
    expect(byTestId("bot-routines-list").dataset.botSlug).toBe(slug);
    await screen.findByTestId("bot-routines-empty");
    expect(directory.requests.map((r) => [r.path, r.headers["X-Community-Host"]])).toEqual([[`/directory/bots/${slug}/routines`, "acme.example"]]);
  });

  test("without a member key it asks to sign in and sends nothing", () => {
    show({ pubkey: null });
    expect(byTestId("bot-routines-sign-in").textContent).toBe("Sign in to view and manage Host routines.");
    expect(directory.requests).toEqual([]);
  });

  test("loading, then a failed load shows the list text once, not retried", async () => {
    let answer!: (reply: { status: number; body: unknown }) => void;
    directory.route("GET /bots/ostra/routines", () => new Promise((resolve) => (answer = resolve)));
    show();
    expect((await screen.findByText("Loading routines…")).dataset.testid).toBe("bot-routines-loading");
    answer({ status: 401, body: { error: "unauthorized" } });
    expect((await screen.findByTestId("bot-routines-error")).textContent).toBe("Sign in on this device before viewing routines.");
    expect(directory.requests).toHaveLength(1);
  });

  test("with an add action: the header button and the empty state's Create routine", async () => {
    directory.route("GET /bots/ostra/routines", { body: { routines: [] } });
    const onAdd = vi.fn();
    show({ onAdd });
    fireEvent.click(await screen.findByTestId("bot-routines-empty-create"));
    fireEvent.click(screen.getByRole("button", { name: "Add routine" }));
    expect(onAdd).toHaveBeenCalledTimes(2);
    expect(byTestId("bot-routines-empty").textContent).toBe("No routines yetCreate routine");
  });

  test("a row opens its routine on click, Enter or Space; a disabled one's summary is in italics", async () => {
    directory.route("GET /bots/ostra/routines", { body: { routines: ROUTINES } });
    const onOpen = vi.fn();
    show({ onOpen });
    const row = await screen.findByTestId("routine-row-r2");
    expect(screen.queryByTestId("bot-routines-add")).toBeNull();
    expect(row.textContent).toBe("SweepManual · Run now · Paused");
    expect(row.querySelector(".italic")).not.toBeNull();
    expect(byTestId("routine-row-r1").querySelector(".italic")).toBeNull();
    fireEvent.click(row);
    fireEvent.keyDown(byTestId("routine-row-r1"), { key: "Enter" });
    fireEvent.keyDown(byTestId("routine-row-r1"), { key: " " });
    fireEvent.keyDown(byTestId("routine-row-r1"), { key: "a" });
    expect(onOpen.mock.calls.map(([routine]) => (routine as { id: string }).id)).toEqual(["r2", "r1", "r1"]);
    expect(screen.queryByTestId("routine-trigger-history-r1")).toBeNull();
  });

  test("in history mode one row at a time unfolds its triggers", async () => {
    directory.route("GET /bots/ostra/routines", { body: { routines: ROUTINES } });
    const onOpen = vi.fn();
    show({ history: true, onOpen });
    fireEvent.click(await screen.findByTestId("routine-row-r1"));
    const stamp = byTestId("routine-trigger-stamp-r1");
    expect([stamp.dataset.at, stamp.textContent?.startsWith("Triggered (ok) · ")]).toEqual([RAN, true]);
    expect(byTestId("routine-row-r1").getAttribute("aria-expanded")).toBe("true");
    fireEvent.keyDown(byTestId("routine-row-r2"), { key: "Enter" });
    expect(byTestId("routine-trigger-empty-r2").textContent).toBe("No triggers yet");
    expect(screen.queryByTestId("routine-trigger-history-r1")).toBeNull();
    fireEvent.click(byTestId("routine-row-r2"));
    await waitFor(() => expect(screen.queryByTestId("routine-trigger-history-r2")).toBeNull());
    expect(onOpen).not.toHaveBeenCalled();
  });
});
