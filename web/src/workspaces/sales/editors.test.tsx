// When each editor lets its button save, and what it hands on.
import { describe, expect, test, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { CompanyEditor } from "./CompanyEditor";
import { ContactEditor } from "./ContactEditor";
import { EMPTY_COMPANY_FIELDS, EMPTY_CONTACT_FIELDS, newOpportunityFields } from "./model";
import { OpportunityEditor } from "./OpportunityEditor";

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const STAGES = [
  { id: "s1", label: "Qualification" },
  { id: "s2", label: "Proposal" },
];

describe("the contact editor", () => {
  test("saves once a first or a last name is given, and says so while neither is", () => {
    const onSubmit = vi.fn();
    render(<ContactEditor mode="new" initial={EMPTY_CONTACT_FIELDS} companies={[{ id: "c1", label: "Acme" }]} pending={false} error={null} onSubmit={onSubmit} />);
    expect(button("Create contact").disabled).toBe(true);
    expect(screen.getByText("Enter a first or last name.")).toBeTruthy();
    type("Last name", "  ");
    expect(button("Create contact").disabled).toBe(true);
    type("Last name", "Lee");
    expect(screen.queryByText("Enter a first or last name.")).toBeNull();
    expect((screen.getByLabelText("Stage") as HTMLSelectElement).value).toBe("lead");
    type("Company", "c1");
    fireEvent.click(button("Create contact"));
    expect(onSubmit).toHaveBeenCalledWith({ ...EMPTY_CONTACT_FIELDS, lastName: "Lee", companyId: "c1" });
  });

  test("waits while a save is pending and shows the failure above its button", () => {
    render(<ContactEditor mode="edit" initial={{ ...EMPTY_CONTACT_FIELDS, firstName: "Ana" }} companies={[]} pending error="Email is taken" onSubmit={() => {}} />);
    expect(button("Save contact").disabled).toBe(true);
    const error = screen.getByRole("alert");
    expect(error.textContent).toBe("Email is taken");
    expect(error.compareDocumentPosition(button("Save contact")) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });
});

describe("the company editor", () => {
  test("saves once it has a name", () => {
    const onSubmit = vi.fn();
    render(<CompanyEditor mode="new" initial={EMPTY_COMPANY_FIELDS} pending={false} error={null} onSubmit={onSubmit} />);
    expect(screen.getByPlaceholderText("https://…")).toBeTruthy();
    expect(button("Create company").disabled).toBe(true);
    type("Name", "   ");
    expect(button("Create company").disabled).toBe(true);
    type("Name", "Acme");
    type("Website", "acme.test");
    fireEvent.click(button("Create company"));
    expect(onSubmit).toHaveBeenCalledWith({ name: "Acme", industry: "", website: "acme.test" });
  });
});

describe("the opportunity editor", () => {
  const renderEditor = (over: Partial<Parameters<typeof OpportunityEditor>[0]> = {}) =>
    render(
      <OpportunityEditor
        mode="new"
        initial={newOpportunityFields(STAGES)}
        stages={STAGES}
        companies={[]}
        contacts={[{ id: "p1", name: "", firstName: "Ana", lastName: "Lee" }]}
        pending={false}
        error={null}
        onSubmit={() => {}}
        {...over}
      />,
    );

  test("starts at the first stage and saves with a name, a stage and an amount of at least 0", () => {
    const onSubmit = vi.fn();
    renderEditor({ onSubmit });
    expect((screen.getByLabelText("Stage") as HTMLSelectElement).value).toBe("s1");
    expect(screen.getByRole("option", { name: "Ana Lee" })).toBeTruthy();
    expect(button("Create opportunity").disabled).toBe(true);
    type("Name", "Renewal");
    expect(button("Create opportunity").disabled).toBe(false);
    type("Stage", "");
    expect(button("Create opportunity").disabled).toBe(true);
    type("Stage", "s2");
    type("Amount", "-3");
    expect(button("Create opportunity").disabled).toBe(true);
    expect(screen.getByText("Enter an amount of at least 0.")).toBeTruthy();
    type("Amount", "");
    fireEvent.click(button("Create opportunity"));
    expect(onSubmit).toHaveBeenCalledWith(expect.objectContaining({ name: "Renewal", salesStageId: "s2", amount: "" }));
  });

  test("editing offers Delete; a new one does not", () => {
    const onDelete = vi.fn();
    const { unmount } = renderEditor();
    expect(screen.queryByRole("button", { name: "Delete" })).toBeNull();
    unmount();
    renderEditor({ mode: "edit", initial: { ...newOpportunityFields(STAGES), name: "Renewal" }, onDelete });
    fireEvent.click(button("Delete"));
    expect(onDelete).toHaveBeenCalledOnce();
  });
});
