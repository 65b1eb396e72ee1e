import { describe, expect, test } from "vitest";
import { render, screen } from "@testing-library/react";
import { CatalogPage } from "./CatalogPage";

describe("CatalogPage", () => {
  test("a scrolling page with the test id, the title, description, action and the sections", () => {
    render(
      <CatalogPage testId="catalog" title="Boards" description="All of them." action={<button type="button">New</button>}>
        <section data-testid="first-section" />
      </CatalogPage>,
    );
    const page = screen.getByTestId("catalog");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Boards");
    expect(page.textContent).toContain("All of them.");
    expect(screen.getByRole("button", { name: "New" })).toBeTruthy();
    expect(page.contains(screen.getByTestId("first-section"))).toBe(true);
  });
});
