import { render, screen } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { WorkingIndicator } from "./WorkingIndicator";

describe("WorkingIndicator", () => {
  test("three dots pulse one after another, with the label and the caller's class", () => {
    render(<WorkingIndicator label="Sending…" className="mt-2" />);
    const indicator = screen.getByTestId("working-indicator");
    expect(indicator.textContent).toBe("Sending…");
    expect(indicator.classList).toContain("mt-2");
    const delays = [...indicator.querySelectorAll<HTMLElement>("[data-delay]")].map((dot) => dot.style.animationDelay);
    expect(delays).toEqual(["0ms", "180ms", "360ms"]);
  });

  test("without a label it shows only the dots and still names itself", () => {
    render(<WorkingIndicator label="  " />);
    const indicator = screen.getByRole("status", { name: "Working" });
    expect(indicator.textContent).toBe("");
  });
});
