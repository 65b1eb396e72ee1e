import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { WorkingIndicator } from "./WorkingIndicator";
import { WORKING_BEAT_MS, workingBeatRunning } from "./workingBeat";

describe("WorkingIndicator", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const litDots = () => screen.getAllByTestId("working-indicator").map((el) => [...el.querySelectorAll<HTMLElement>("[data-dot]")].findIndex((dot) => dot.dataset.lit === "true"));

  test("three dots lit one after another, with the label and the caller's class", () => {
    const view = render(<WorkingIndicator label="Sending…" className="mt-2" />);
    const indicator = screen.getByTestId("working-indicator");
    expect(indicator.textContent).toBe("Sending…");
    expect(indicator.classList).toContain("mt-2");
    expect(indicator.querySelectorAll("[data-dot]")).toHaveLength(3);
    const seen = [litDots()[0]];
    for (let i = 0; i < 3; i++) {
      act(() => void vi.advanceTimersByTime(WORKING_BEAT_MS));
      seen.push(litDots()[0]);
    }
    expect(seen).toEqual([seen[0], (seen[0]! + 1) % 3, (seen[0]! + 2) % 3, seen[0]]);
    // Nothing on the page is animated by the style sheet: the dots change only on the beat.
    expect(indicator.querySelector(".animate-pulse")).toBeNull();
    view.unmount();
  });

  test("every indicator keeps the same beat, and the beat stops with the last of them", () => {
    const view = render(
      <>
        <WorkingIndicator label="One" />
        <WorkingIndicator label="Two" />
      </>,
    );
    act(() => void vi.advanceTimersByTime(WORKING_BEAT_MS));
    const [a, b] = litDots();
    expect(a).toBe(b);
    expect(workingBeatRunning()).toBe(true);
    view.unmount();
    expect(workingBeatRunning()).toBe(false);
  });

  test("without a label it shows only the dots and still names itself", () => {
    const view = render(<WorkingIndicator label="  " />);
    const indicator = screen.getByRole("status", { name: "Working" });
    expect(indicator.textContent).toBe("");
    view.unmount();
  });
});
