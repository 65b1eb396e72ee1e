import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { installFakeDirectory } from "../../../test/fake-directory";
import { fetchTeamTemplates } from "../../directory/client";
import { AgentsPage, type AgentsPageProps } from "./AgentsPage";

const TEMPLATE = {
  id: "t1",
  name: "Research pair",
  slots: [{ name: "Scout", role: "digs" }, { name: "Writer", role: "", defaultOwner: true }, { name: "Editor" }],
  createdAt: "",
  updatedAt: "",
};

function mount(props: Partial<AgentsPageProps> = {}) {
  const all: AgentsPageProps = {
    templates: [TEMPLATE],
    loading: false,
    creating: false,
    createError: null,
    onCreate: vi.fn(async () => undefined),
    applying: false,
    applyError: null,
    onApply: vi.fn(async () => undefined),
    ...props,
  };
  return { ...render(<AgentsPage {...all} />), props: all };
}

const byId = (id: string) => screen.getByTestId(id);
const type = (id: string, value: string) => fireEvent.change(byId(id), { target: { value } });
const slotNames = () => screen.queryAllByTestId(/^team-template-slot-name-/).map((el) => (el as HTMLInputElement).value);

describe("the new-template dialog", () => {
  it("edits slots within two to eight, keeps one owner, and saves the checked template", async () => {
    const { props } = mount();
    fireEvent.click(byId("new-team-card"));
    expect(slotNames()).toEqual(["Lead", "Reviewer"]);
    expect(screen.queryByTestId("team-template-remove-slot-0")).toBeNull();

    for (let i = 0; i < 6; i += 1) fireEvent.click(byId("team-template-add-slot"));
    expect(slotNames()).toEqual(["Lead", "Reviewer", "Agent 3", "Agent 4", "Agent 5", "Agent 6", "Agent 7", "Agent 8"]);
    expect(screen.queryByTestId("team-template-add-slot")).toBeNull();
    for (let i = 0; i < 5; i += 1) fireEvent.click(byId("team-template-remove-slot-2"));
    // Removing a slot keeps the fields of the ones after it.
    expect(slotNames()).toEqual(["Lead", "Reviewer", "Agent 8"]);

    fireEvent.click(byId("team-template-slot-owner-2"));
    expect((byId("team-template-slot-owner-0") as HTMLInputElement).checked).toBe(false);
    type("team-template-slot-role-2", "  checks ");
    type("team-template-name", " Night crew ");
    await act(async () => fireEvent.click(byId("team-template-save")));
    expect(props.onCreate).toHaveBeenCalledWith("Night crew", [
      { name: "Lead", role: "owns this turn", defaultOwner: false },
      { name: "Reviewer", role: "second pair", defaultOwner: false },
      { name: "Agent 8", role: "checks", defaultOwner: true },
    ]);
    expect(screen.queryByTestId("new-team-template-dialog")).toBeNull();
  });

  it("keeps the dialog with the check's text, then with the directory's refusal", async () => {
    const onCreate = vi.fn(() => Promise.reject(new Error("admin_required")));
    const view = mount({ onCreate, createError: "admin_required" });
    fireEvent.click(byId("new-team-card"));
    expect(screen.queryByTestId("team-template-save-error")).toBeNull();
    type("team-template-slot-name-1", " lead");
    await act(async () => fireEvent.click(byId("team-template-save")));
    expect(byId("team-template-save-error").textContent).toBe('Duplicate Agent slot "lead".');
    expect(onCreate).not.toHaveBeenCalled();

    type("team-template-slot-name-1", "Reviewer");
    await act(async () => fireEvent.click(byId("team-template-save")));
    expect(byId("team-template-save-error").textContent).toBe("Team template name is required.");
    type("team-template-name", "Pair");
    await act(async () => fireEvent.click(byId("team-template-save")));
    expect(onCreate).toHaveBeenCalledTimes(1);
    expect(byId("team-template-save-error").textContent).toBe("admin_required");
    view.rerender(<AgentsPage {...view.props} onCreate={onCreate} createError="admin_required" creating />);
    expect((byId("team-template-save") as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("a template's card and apply dialog", () => {
  it("shows the slots with the owner, and applies with the trimmed group name or the template's", async () => {
    const { props } = mount();
    const card = byId("team-card-t1");
    expect(card.getAttribute("aria-label")).toBe("View team Research pair");
    expect(card.textContent).toContain("3 agents");
    expect(card.textContent).toContain("Scout · Writer · Editor");

    fireEvent.click(card);
    expect(byId("apply-team-template-dialog").textContent).toContain("Writer owns the first turn — Hand off stays in the header.");
    expect([...byId("apply-team-template-slots").querySelectorAll("li")].map((li) => li.textContent)).toEqual([
      "Scout · digs",
      "Writer · Agent · owns this turn",
      "Editor · Agent",
    ]);
    expect((byId("apply-team-channel-name") as HTMLInputElement).value).toBe("Research pair");
    type("apply-team-channel-name", "   ");
    await act(async () => fireEvent.click(byId("apply-team-template")));
    expect(props.onApply).toHaveBeenLastCalledWith(TEMPLATE, "Research pair");

    fireEvent.click(byId("team-card-t1"));
    type("apply-team-channel-name", "  Launch  ");
    await act(async () => fireEvent.click(byId("apply-team-template")));
    expect(props.onApply).toHaveBeenLastCalledWith(TEMPLATE, "Launch");
  });

  it("stays open on a failed apply and shows its text", async () => {
    const onApply = vi.fn(() => Promise.reject(new Error("Connect to community chat to apply a team template.")));
    mount({ onApply, applyError: "Connect to community chat to apply a team template." });
    fireEvent.click(byId("team-card-t1"));
    expect(screen.queryByTestId("apply-team-template-error")).toBeNull();
    await act(async () => fireEvent.click(byId("apply-team-template")));
    expect(byId("apply-team-template-error").textContent).toBe("Connect to community chat to apply a team template.");
  });
});

describe("malformed template lists", () => {
  it.each<[string, unknown, string[]]>([
    ["null entries", [null, TEMPLATE, null], ["t1"]],
    ["a template whose name is no text", [{ ...TEMPLATE, id: "t2", name: 42 }, TEMPLATE], ["t1"]],
    ["a template whose slots are no list", [{ ...TEMPLATE, id: "t3", name: "Odd", slots: "Scout" }, TEMPLATE], ["t3", "t1"]],
    ["a list that is an object", { t1: TEMPLATE }, []],
  ])("%s: the agents page draws the good templates", async (_name, templates, shown) => {
    const directory = installFakeDirectory();
    directory.route("GET /agent-team-templates", { body: { templates } });
    const read = await fetchTeamTemplates({ directoryHttpUrl: "http://127.0.0.1:8788", communityHost: "acme.test", pubkey: "d".repeat(64) });
    mount({ templates: read });
    expect(screen.getByTestId("agent-teams")).toBeTruthy();
    expect(screen.queryAllByTestId(/^team-card-/).map((el) => el.getAttribute("data-testid"))).toEqual(shown.map((id) => `team-card-${id}`));
  });
});
