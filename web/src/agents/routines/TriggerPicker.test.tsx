import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { TriggerPicker, type TriggerValue } from "./TriggerPicker";

const START: TriggerValue = { kind: "schedule", presetId: "daily-weekdays", customCron: "", zone: "America/Detroit" };

function Picker({ onChange }: { onChange: (value: TriggerValue) => void }) {
  const [value, setValue] = useState(START);
  return (
    <>
      <TriggerPicker
        value={value}
        onChange={(next) => {
          onChange(next);
          setValue(next);
        }}
      />
      <button type="button" data-testid="elsewhere">
        elsewhere
      </button>
    </>
  );
}

const byTestId = (id: string) => screen.getByTestId(id);
const menuOpen = () => screen.queryByTestId("routine-trigger-menu") !== null;
const picker = () => byTestId("routine-trigger-picker");

let onChange: ReturnType<typeof vi.fn<(value: TriggerValue) => void>>;
beforeEach(() => {
  vi.useFakeTimers();
  onChange = vi.fn<(value: TriggerValue) => void>();
  render(<Picker onChange={onChange} />);
});
afterEach(() => {
  vi.useRealTimers();
});

describe("the trigger picker", () => {
  test("opens on hover and closes 120 ms after the pointer leaves, unless it comes back", () => {
    expect(byTestId("routine-trigger-control").textContent).toBe("On a schedule · Daily (weekdays 9:00) · Eastern (Detroit)");
    fireEvent.pointerEnter(picker());
    expect(menuOpen()).toBe(true);
    fireEvent.pointerLeave(picker());
    act(() => {
      vi.advanceTimersByTime(119);
    });
    expect(menuOpen()).toBe(true);
    fireEvent.pointerEnter(picker());
    act(() => {
      vi.advanceTimersByTime(500);
    });
    expect(menuOpen()).toBe(true);
    fireEvent.pointerLeave(picker());
    act(() => {
      vi.advanceTimersByTime(120);
    });
    expect(menuOpen()).toBe(false);
  });

  test("a click pins it open past the pointer leaving; a second click, Escape or a press outside closes it", () => {
    fireEvent.click(byTestId("routine-trigger-control"));
    fireEvent.pointerLeave(picker());
    act(() => {
      vi.advanceTimersByTime(1_000);
    });
    expect(menuOpen()).toBe(true);
    fireEvent.click(byTestId("routine-trigger-control"));
    expect(menuOpen()).toBe(false);

    fireEvent.click(byTestId("routine-trigger-control"));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(menuOpen()).toBe(false);

    fireEvent.click(byTestId("routine-trigger-control"));
    fireEvent.mouseDown(byTestId("routine-trigger-kind-sentry"));
    expect(menuOpen()).toBe(true);
    fireEvent.mouseDown(byTestId("elsewhere"));
    expect(menuOpen()).toBe(false);
  });

  test("a kind that is not wired changes nothing and shows where its Host path will be", () => {
    fireEvent.click(byTestId("routine-trigger-control"));
    expect(screen.getAllByText("Not wired").map((badge) => badge.dataset.testid)).toEqual([
      "routine-trigger-stub-sentry",
      "routine-trigger-stub-github",
      "routine-trigger-stub-webhook",
      "routine-trigger-stub-message",
    ]);
    fireEvent.pointerEnter(byTestId("routine-trigger-kind-github").parentElement!);
    expect(byTestId("routine-trigger-todo-github").textContent).toBe(
      "Host path: Host GitHub App webhook → routine-runner (TODO) · Coming soon — GitHub App webhook is not wired (TASK-227 stub).",
    );
    fireEvent.click(byTestId("routine-trigger-kind-github"));
    expect(onChange).not.toHaveBeenCalled();
    expect(menuOpen()).toBe(true);
    expect(byTestId("routine-trigger-control").textContent).toContain("On a schedule");
  });

  test("the schedule flyout sets the preset or the zone and closes the menu; custom asks for the cron", () => {
    fireEvent.pointerEnter(picker());
    fireEvent.pointerEnter(byTestId("routine-trigger-kind-schedule").parentElement!);
    fireEvent.click(byTestId("routine-trigger-kind-schedule"));
    expect(menuOpen()).toBe(true);
    fireEvent.click(byTestId("routine-trigger-schedule-weekly"));
    expect(onChange).toHaveBeenLastCalledWith({ ...START, presetId: "weekly" });
    expect(menuOpen()).toBe(false);

    fireEvent.pointerEnter(picker());
    fireEvent.pointerEnter(byTestId("routine-trigger-kind-schedule").parentElement!);
    expect(byTestId("routine-trigger-schedule-subitems").textContent).toContain("Timezone");
    fireEvent.click(byTestId("routine-trigger-timezone-America-Los_Angeles"));
    expect(byTestId("routine-trigger-control").textContent).toBe("On a schedule · Weekly (Monday 9:00) · Pacific (Los Angeles)");
    expect(byTestId("routine-trigger-schedule-hint").textContent).toBe("Five-field cron · America/Los_Angeles · polled by routine-runner");
    expect(screen.queryByTestId("routine-form-trigger-cron")).toBeNull();

    fireEvent.pointerEnter(picker());
    fireEvent.pointerEnter(byTestId("routine-trigger-kind-schedule").parentElement!);
    fireEvent.click(byTestId("routine-trigger-schedule-custom-cron"));
    fireEvent.change(byTestId("routine-form-trigger-cron"), { target: { value: "5 4 * * *" } });
    expect(byTestId("routine-trigger-control").textContent).toBe("On a schedule · Custom cron (5 4 * * *) · Pacific (Los Angeles)");
  });
});
