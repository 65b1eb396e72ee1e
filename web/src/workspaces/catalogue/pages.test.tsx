// The six catalogue pages: their test ids, titles, descriptions and what they hold.
import { describe, expect, test } from "vitest";
import { fireEvent, render, screen, within } from "@testing-library/react";
import type { ComponentType } from "react";
import { BuilderPage, ForumsPage, ProjectsPage, PulsePage, StudioPage, WorkflowsPage } from "./index";

const testIdsIn = (root: HTMLElement, prefix: string) => within(root).queryAllByTestId(new RegExp(`^${prefix}`)).map((e) => e.dataset.testid);

describe("each page", () => {
  test.each<[ComponentType, string, string, string, string, string[]]>([
    [BuilderPage, "builder-page-content", "Builder", "Build sites, forms, pages, and more.", "builder-tile-", ["website", "form", "page", "table", "email", "template", "invoice"]],
    [ForumsPage, "forums-page-content", "Forums", "Community discussions and announcements.", "forum-thread-", ["f1", "f2", "f3"]],
    [PulsePage, "pulse-page-content", "Pulse", "Activity feed across channels and people.", "pulse-note-", ["p1", "p2", "p3", "p4"]],
    [ProjectsPage, "projects-page-content", "Projects", "Git repositories published to this relay.", "project-card-", ["desktop", "relay", "docs", "agents"]],
    [StudioPage, "studio-page-content", "Studio", "Generate and organize media for channels and workflows.", "studio-panel-", ["generate", "library", "boards", "effects"]],
    [WorkflowsPage, "workflows-page-content", "Workflows", "Automations that keep your community moving.", "workflow-card-", ["w1", "w2", "w3"]],
  ])("%o", (Page, testId, title, description, itemPrefix, items) => {
    render(<Page />);
    const page = screen.getByTestId(testId);
    expect(within(page).getByRole("heading", { level: 1 }).textContent).toBe(title);
    expect(within(page).getByText(description)).toBeTruthy();
    expect(testIdsIn(page, itemPrefix)).toEqual(items.map((id) => `${itemPrefix}${id}`));
  });
});

test("a builder tile, once chosen, is marked and named below the grid", () => {
  render(<BuilderPage />);
  expect(screen.queryByText(/^Selected:/)).toBeNull();
  fireEvent.click(screen.getByTestId("builder-tile-form"));
  expect(screen.getByTestId("builder-tile-form").getAttribute("aria-pressed")).toBe("true");
  expect(screen.getByTestId("builder-tile-form").className).toContain("ring-2");
  expect(screen.getByTestId("builder-selection").textContent).toBe("Selected: Form — Collect responses with validation and notifications.");
  fireEvent.click(screen.getByTestId("builder-tile-invoice"));
  expect(screen.getByTestId("builder-tile-form").getAttribute("aria-pressed")).toBe("false");
  expect(screen.getByTestId("builder-selection").textContent).toBe("Selected: Invoice — Billing documents with line items and totals.");
});

test("pulse: notes with initials on Everyone; every other tab its empty text", () => {
  render(<PulsePage />);
  expect(screen.getByRole("tablist", { name: "Pulse sections" })).toBeTruthy();
  expect(within(screen.getByTestId("pulse-note-p1")).getByText("MI")).toBeTruthy();
  const empties: [string, string][] = [
    ["people", "No notes yet. Follow people to see their updates here."],
    ["liked", "No likes yet — tap the heart on a note to save it here."],
    ["agents", "No agent notes yet."],
    ["mine", "You haven't posted any notes yet."],
  ];
  for (const [tab, text] of empties) {
    fireEvent.click(screen.getByTestId(`pulse-tab-${tab}`));
    expect(screen.getByTestId("pulse-empty").textContent).toBe(text);
    expect(screen.queryAllByTestId(/^pulse-note-/)).toEqual([]);
  }
});

test("projects: Mine shows the first repository only, All every one", () => {
  render(<ProjectsPage />);
  fireEvent.click(screen.getByRole("button", { name: "Mine" }));
  expect(screen.getAllByTestId(/^project-card-/).map((e) => e.dataset.testid)).toEqual(["project-card-desktop"]);
  expect(screen.getByTestId("project-card-desktop").textContent).toContain("tavrin/desktop");
  fireEvent.click(screen.getByRole("button", { name: "All" }));
  expect(screen.getAllByTestId(/^project-card-/)).toHaveLength(4);
});

test("workflows show the badge, the channel chip and New workflow; studio its Workspace section", () => {
  render(<WorkflowsPage />);
  const card = screen.getByTestId("workflow-card-w2");
  expect(card.textContent).toBe("Incident notifyYAMLPages on-call when severity ≥ P1.incidents");
  expect(screen.getByRole("button", { name: "New workflow" })).toBeTruthy();
  render(<StudioPage />);
  expect(screen.getByRole("heading", { level: 2, name: "Workspace" })).toBeTruthy();
  expect(screen.getByText("Create, browse, and refine visual assets.")).toBeTruthy();
});
