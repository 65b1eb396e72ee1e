import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, test } from "vitest";
import { installFakeDirectory, type DirectoryReply, type FakeDirectory } from "../../../test/fake-directory";
import { renderWithQueries } from "../../directory/panels/testPanels";
import { RoutinesAndSkillsPanel } from "./RoutinesAndSkillsPanel";

const KEY = "c".repeat(64);

let directory: FakeDirectory;
beforeEach(() => {
  directory = installFakeDirectory();
});

const byTestId = (id: string) => screen.getByTestId(id);
const input = (id: string) => byTestId(id) as HTMLInputElement;
const button = (id: string) => byTestId(id) as HTMLButtonElement;
const type = (id: string, value: string) => fireEvent.change(byTestId(id), { target: { value } });
const writes = () => directory.requests.filter((r) => r.method !== "GET");

const SKILLS = [
  { id: "s1", name: "Triage", content: "Look at issues", connectorTypes: ["github", "gmail"], enabled: true },
  { id: "s2", name: "Tone", content: "Be kind", connectorTypes: [], enabled: false },
];
const ROUTINES = [
  { id: "r1", name: "Digest", cronExpr: "0 * * * *", prompt: "Summarise", timezone: "UTC", enabled: true, lastStatus: "error", lastRunAt: "2025-03-05T14:07:00Z", lastError: "boom" },
  { id: "r2", name: "Sweep", cronExpr: "5 4 * * *", prompt: "Sweep up", timezone: "", enabled: false },
];

function serve({ skills = SKILLS, routines = ROUTINES }: { skills?: unknown[]; routines?: unknown[] } = {}) {
  directory.route("GET /bots/ostra/skills", { body: { skills } });
  directory.route("GET /bots/ostra/routines", { body: { routines } });
}

/** A reply that waits until `release` is called. */
function held(reply: DirectoryReply) {
  let release!: () => void;
  const gate = new Promise<void>((resolve) => (release = resolve));
  return { answer: async () => (await gate, reply), release: () => act(release) };
}

async function openPanel(isAdmin: boolean) {
  const view = renderWithQueries(<RoutinesAndSkillsPanel pubkey={KEY} isAdmin={isAdmin} />);
  await screen.findByTestId("settings-skill-s1");
  await screen.findByTestId("settings-routine-r1");
  return view;
}

describe("the skills and routines settings panel", () => {
  test("a member who is not an admin reads what is configured and can change nothing", async () => {
    serve();
    await openPanel(false);
    expect(document.body.textContent).toContain("Only community admins can edit skills or routines. You can review what is configured below.");
    expect(byTestId("settings-skill-s1").textContent).toBe("TriageTools: github, gmailEnabled");
    expect(byTestId("settings-skill-s2").textContent).toBe("ToneInstructions onlyDisabled");
    expect(within(byTestId("settings-routine-r2")).getByText("Paused", { selector: "span.text-sm" })).toBeTruthy();
    expect(byTestId("settings-routine-badge-r1").textContent).toBe("Last run failed");
    expect(screen.queryAllByRole("switch")).toEqual([]);
    expect(screen.queryAllByRole("button")).toEqual([]);
    for (const id of ["settings-agent-skill-form", "settings-agent-routine-form"]) expect(screen.queryByTestId(id)).toBeNull();
    // Both reads carry the member's key.
    expect(directory.requests.map((r) => [r.method, r.path, r.headers["X-Platform-Pubkey"]])).toEqual([
      ["GET", "/directory/bots/ostra/skills", KEY],
      ["GET", "/directory/bots/ostra/routines", KEY],
    ]);
  });

  test("an admin adds, edits, toggles one at a time and deletes a skill", async () => {
    serve();
    await openPanel(true);
    expect(document.body.textContent).not.toContain("Only community admins");
    expect(button("settings-skill-save").disabled).toBe(true);
    type("settings-skill-name", "  Mail ");
    type("settings-skill-content", "Answer mail");
    fireEvent.click(byTestId("settings-skill-connector-gmail"));
    directory.route("POST /bots/ostra/skills", { body: { skill: { id: "s3" } } });
    fireEvent.click(byTestId("settings-skill-save"));
    await waitFor(() => expect(byTestId("settings-agents-success").textContent).toBe("Skill saved on the Host. Ostra loads it on the next turn."));
    expect(writes().at(-1)?.body).toEqual({ name: "Mail", content: "Answer mail", connectorTypes: ["gmail"] });
    expect([input("settings-skill-name").value, input("settings-skill-content").value]).toEqual(["", ""]);
    // A change refreshes both lists.
    await waitFor(() => expect(directory.requests.filter((r) => r.method === "GET").map((r) => r.path.split("/").at(-1)).sort()).toEqual(["routines", "routines", "skills", "skills"]));

    fireEvent.click(byTestId("settings-skill-edit-s1"));
    expect(within(byTestId("settings-agent-skill-form")).getByRole("heading").textContent).toBe("Edit skill");
    expect(button("settings-skill-save").textContent).toBe("Update skill");
    expect((byTestId("settings-skill-connector-github") as HTMLInputElement).checked).toBe(true);
    fireEvent.click(byTestId("settings-skill-connector-github"));
    directory.route("PATCH /bots/ostra/skills/s1", { body: { skill: {} } });
    fireEvent.click(byTestId("settings-skill-save"));
    await waitFor(() => expect(writes().at(-1)?.body).toEqual({ name: "Triage", content: "Look at issues", connectorTypes: ["gmail"] }));
    await waitFor(() => expect(within(byTestId("settings-agent-skill-form")).getByRole("heading").textContent).toBe("Add skill"));

    const toggle = held({ body: { skill: {} } });
    directory.route("PATCH /bots/ostra/skills/s2", toggle.answer);
    fireEvent.click(screen.getByRole("switch", { name: "Enable Tone" }));
    await waitFor(() => expect(screen.getByRole("switch", { name: "Enable Triage" }).getAttribute("aria-disabled")).toBe("true"));
    fireEvent.click(screen.getByRole("switch", { name: "Enable Triage" }));
    await toggle.release();
    await waitFor(() => expect(screen.getByRole("switch", { name: "Enable Triage" }).getAttribute("aria-disabled")).toBe("false"));
    expect(writes().filter((r) => r.method === "PATCH").map((r) => [r.path, r.body])).toEqual([
      ["/directory/bots/ostra/skills/s1", { name: "Triage", content: "Look at issues", connectorTypes: ["gmail"] }],
      ["/directory/bots/ostra/skills/s2", { enabled: true }],
    ]);

    directory.route("DELETE /bots/ostra/skills/s2", { status: 500, body: {} });
    fireEvent.click(byTestId("settings-skill-delete-s2"));
    await waitFor(() => expect(byTestId("settings-agents-error").textContent).toBe("Directory request failed (500)"));
    expect(screen.queryByTestId("settings-agents-success")).toBeNull();
    directory.route("DELETE /bots/ostra/skills/s2", { status: 204 });
    fireEvent.click(byTestId("settings-skill-delete-s2"));
    await waitFor(() => expect(byTestId("settings-agents-success").textContent).toBe("Skill removed."));
    expect(screen.queryByTestId("settings-agents-error")).toBeNull();
  });

  test("without skills or routines: the empty texts, and Create routine resets the form", async () => {
    serve({ skills: [], routines: [] });
    renderWithQueries(<RoutinesAndSkillsPanel pubkey={KEY} isAdmin />);
    expect((await screen.findByTestId("settings-skills-empty")).textContent).toBe("No skills yetAdd markdown instructions Ostra should follow for this community.");
    expect((await screen.findByTestId("settings-routines-empty")).textContent).toContain(
      "No routines yetSchedule a prompt that wakes Ostra on the Host (presenter-api). No laptop required.",
    );
    type("settings-routine-name", "Half typed");
    fireEvent.click(byTestId("settings-routine-empty-create"));
    expect(input("settings-routine-name").value).toBe("");
  });

  test("an invalid custom cron is refused without a request; a good one is created and the form resets", async () => {
    serve();
    await openPanel(true);
    type("settings-routine-name", " Standup ");
    type("settings-routine-prompt", " Post the digest ");
    type("settings-routine-schedule-preset", "custom-cron");
    expect(input("settings-routine-cron").value).toBe("0 9 * * 1-5");
    type("settings-routine-cron", "0 9 * *");
    type("settings-routine-timezone", "America/Los_Angeles");
    fireEvent.click(byTestId("settings-routine-save"));
    await waitFor(() => expect(byTestId("settings-agents-error").textContent).toBe("Enter a valid five-field cron expression."));
    expect(writes()).toEqual([]);

    type("settings-routine-schedule-preset", "weekly");
    expect(byTestId("settings-routine-cron").textContent).toBe("0 9 * * 1");
    type("settings-routine-schedule-preset", "custom-cron");
    expect(input("settings-routine-cron").value).toBe("0 9 * * 1");
    type("settings-routine-cron", "0  9 * * 1-5");
    directory.route("POST /bots/ostra/routines", { body: { routine: {} } });
    fireEvent.click(byTestId("settings-routine-save"));
    await waitFor(() => expect(byTestId("settings-agents-success").textContent).toBe("Routine saved. The Host scheduler will wake Ostra on cron."));
    expect(screen.queryByTestId("settings-agents-error")).toBeNull();
    expect(writes().map((r) => [r.path, r.body])).toEqual([
      ["/directory/bots/ostra/routines", { name: "Standup", cronExpr: "0  9 * * 1-5", prompt: "Post the digest", timezone: "America/Los_Angeles" }],
    ]);
    expect([input("settings-routine-name").value, input("settings-routine-timezone").value]).toEqual(["", "America/Detroit"]);
    expect([input("settings-routine-schedule-preset").value, byTestId("settings-routine-cron").textContent]).toEqual(["daily-weekdays", "0 9 * * 1-5"]);
  });

  test("editing fills preset, cron and zone; saving updates the routine", async () => {
    serve();
    await openPanel(true);
    fireEvent.click(byTestId("settings-routine-edit-r1"));
    expect([input("settings-routine-name").value, input("settings-routine-schedule-preset").value, input("settings-routine-timezone").value]).toEqual([
      "Digest",
      "hourly",
      "UTC",
    ]);
    expect(button("settings-routine-save").textContent).toBe("Save routine");
    fireEvent.click(byTestId("settings-routine-edit-r2"));
    expect([input("settings-routine-schedule-preset").value, input("settings-routine-cron").value, input("settings-routine-timezone").value]).toEqual([
      "custom-cron",
      "5 4 * * *",
      "America/Detroit",
    ]);
    directory.route("PATCH /bots/ostra/routines/r2", { body: { routine: {} } });
    fireEvent.click(byTestId("settings-routine-save"));
    await waitFor(() => expect(writes().map((r) => [r.method, r.path, r.body])).toEqual([
      ["PATCH", "/directory/bots/ostra/routines/r2", { name: "Sweep", cronExpr: "5 4 * * *", prompt: "Sweep up", timezone: "America/Detroit" }],
    ]));
    await waitFor(() => expect(button("settings-routine-save").textContent).toBe("Create routine"));
  });

  test("delete asks for a confirmation; Cancel keeps the routine", async () => {
    serve();
    await openPanel(true);
    fireEvent.click(byTestId("settings-routine-delete-r1"));
    fireEvent.click(byTestId("settings-routine-delete-cancel-r1"));
    expect(screen.queryByTestId("settings-routine-delete-confirm-r1")).toBeNull();
    fireEvent.click(byTestId("settings-routine-delete-r1"));
    directory.route("DELETE /bots/ostra/routines/r1", { status: 204 });
    fireEvent.click(byTestId("settings-routine-delete-confirm-r1"));
    await waitFor(() => expect(byTestId("settings-agents-success").textContent).toBe("Routine removed."));
    expect(screen.getByTestId("settings-routine-delete-r1")).toBeTruthy();
    expect(writes().map((r) => [r.method, r.path])).toEqual([["DELETE", "/directory/bots/ostra/routines/r1"]]);
  });

  test.each([
    ["routine", "PATCH /bots/ostra/routines/r1", "settings-routine-edit-r1", "settings-routine-edit-r2", "settings-routine-name", "settings-routine-save"],
    ["skill", "PATCH /bots/ostra/skills/s1", "settings-skill-edit-s1", "settings-skill-edit-s2", "settings-skill-name", "settings-skill-save"],
  ])("a %s save answered after the member opened another one leaves that form as typed", async (_, route, editA, editB, name, save) => {
    serve();
    await openPanel(true);
    const answer = held({ body: {} });
    directory.route(route, answer.answer);
    fireEvent.click(byTestId(editA));
    fireEvent.click(byTestId(save));
    await waitFor(() => expect(writes()).toHaveLength(1));
    fireEvent.click(byTestId(editB));
    type(name, "Typed meanwhile");
    await answer.release();
    await waitFor(() => expect(screen.queryByTestId("settings-agents-success")).not.toBeNull());
    expect(input(name).value).toBe("Typed meanwhile");
  });

  test.each([
    ["skill", "DELETE /bots/ostra/skills/s1", [], "settings-skill-delete-s1", "Delete", "settings-skill-delete-s2", "Skill removed."],
    ["routine", "DELETE /bots/ostra/routines/r1", ["settings-routine-delete-r1"], "settings-routine-delete-confirm-r1", "Confirm delete", "settings-routine-delete-r2", "Routine removed."],
  ])("a %s delete pressed twice sends one request; the button waits for its answer, reading Deleting…", async (_, route, before, control, label, other, done) => {
    serve();
    await openPanel(true);
    const answer = held({ status: 204 });
    directory.route(route, answer.answer);
    for (const id of before) fireEvent.click(byTestId(id));
    expect(byTestId(control).textContent).toBe(label);
    fireEvent.click(byTestId(control));
    fireEvent.click(byTestId(control));
    expect([button(control).disabled, byTestId(control).textContent]).toEqual([true, "Deleting…"]);
    // Only the one being deleted says so.
    expect(byTestId(other).textContent).toBe("Delete");
    await answer.release();
    await waitFor(() => expect(byTestId("settings-agents-success").textContent).toBe(done));
    expect(writes().map((r) => `${r.method} ${r.path}`)).toEqual([`DELETE /directory${route.slice("DELETE ".length)}`]);
  });

  test("each routine call's failure shows its own text in its own line", async () => {
    directory.route("GET /bots/ostra/skills", { body: { skills: SKILLS } });
    directory.route("GET /bots/ostra/routines", { status: 403, body: { error: "not_a_member" } });
    const { client } = renderWithQueries(<RoutinesAndSkillsPanel pubkey={KEY} isAdmin />);
    await waitFor(() =>
      expect(byTestId("settings-routines-list-error").textContent).toBe("Could not load routinesYou are not an active member of this community."),
    );
    // The forms stay usable after a failed list.
    expect(button("settings-routine-save")).toBeTruthy();

    serve();
    await act(() => client.invalidateQueries({ queryKey: ["host-routines"] }));
    await screen.findByTestId("settings-routine-r1");
    const cases: [string, string, DirectoryReply, string][] = [
      ["POST /bots/ostra/routines/r1/run", "settings-routine-run-r1", { status: 500, body: {} }, "Directory request failed (500)"],
      ["PATCH /bots/ostra/routines/r1", "settings-routine-toggle-r1", { status: 403, body: { error: "admin_required" } }, "Only community admins can add or edit Host routines."],
      ["DELETE /bots/ostra/routines/r1", "settings-routine-delete-confirm-r1", { status: 404, body: { error: "not_found" } }, "Routine was not found — it may have been removed already."],
    ];
    for (const [route, control, reply, text] of cases) {
      directory.route(route, reply);
      if (control.includes("delete-confirm")) fireEvent.click(byTestId("settings-routine-delete-r1"));
      fireEvent.click(byTestId(control));
      await waitFor(() => expect(byTestId("settings-agents-error").textContent).toBe(text));
      expect(screen.queryByTestId("settings-agents-success")).toBeNull();
    }

    fireEvent.click(byTestId("settings-routine-edit-r1"));
    directory.route("PATCH /bots/ostra/routines/r1", { status: 400, body: { error: "invalid_cron" } });
    fireEvent.click(byTestId("settings-routine-save"));
    await waitFor(() => expect(byTestId("settings-agents-error").textContent).toBe("Enter a valid five-field cron expression."));
    // The failed edit keeps its fields.
    expect(input("settings-routine-name").value).toBe("Digest");

    const run = held({ body: { ok: true } });
    directory.route("POST /bots/ostra/routines/r1/run", run.answer);
    fireEvent.click(byTestId("settings-routine-run-r1"));
    await waitFor(() => expect(button("settings-routine-run-r1").disabled).toBe(true));
    await run.release();
    await waitFor(() => expect(byTestId("settings-agents-success").textContent).toBe("Routine fired on the Host (presenter-api). No laptop required."));
    expect(screen.queryByTestId("settings-agents-error")).toBeNull();
    expect(button("settings-routine-run-r1").disabled).toBe(false);
  });
});

describe("malformed directory answers", () => {
  const good = SKILLS[0]!;
  test.each<[string, unknown]>([
    ["connector types that are a text", [{ ...good, id: "s9", name: "Loose", connectorTypes: "github" }, good]],
    ["null entries and entries that are no records", [null, "s2", 7, good]],
    ["a skill whose name is no text", [{ ...good, id: "s8", name: { text: "x" } }, good]],
    ["a skill without an id", [{ name: "Anon", content: "x" }, good]],
  ])("skills with %s: the good ones are drawn", async (_name, skills) => {
    serve({ skills: skills as unknown[] });
    renderWithQueries(<RoutinesAndSkillsPanel pubkey={KEY} isAdmin />);
    expect((await screen.findByTestId("settings-skill-s1")).textContent).toContain("Tools: github, gmail");
    expect(screen.queryByTestId("settings-skill-s8")).toBeNull();
    const loose = screen.queryByTestId("settings-skill-s9");
    if (loose) expect(loose.textContent).toContain("Instructions only");
  });

  test("a skills list that is an object and routines that are garbage read as empty lists", async () => {
    directory.route("GET /bots/ostra/skills", { body: { skills: { s1: SKILLS[0] } } });
    directory.route("GET /bots/ostra/routines", { body: { routines: [null, { id: "r7", name: 3 }, { ...ROUTINES[0], enabled: "yes", lastStatus: 5, cronExpr: null }] } });
    renderWithQueries(<RoutinesAndSkillsPanel pubkey={KEY} isAdmin />);
    expect((await screen.findByTestId("settings-agent-skills")).textContent).toContain("No skills yet");
    expect((await screen.findByTestId("settings-routine-r1")).textContent).toContain("Digest");
    expect(screen.queryByTestId("settings-routine-r7")).toBeNull();
  });
});

