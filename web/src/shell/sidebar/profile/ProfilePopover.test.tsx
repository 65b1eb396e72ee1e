import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { getSettings, updateSettings, type ProfileSettings } from "../../../platform/settings";
import { ProfilePopover, type ProfilePopoverProps } from "./ProfilePopover";
import { WeeklyUsageFlyout, weeklyUsageTexts } from "./WeeklyUsageFlyout";

const PROFILE: ProfileSettings = { displayName: "Ana Lind", title: "Ops", email: "ana@ex.com", statusText: "On call", presence: "online" };
const byTestId = (id: string) => screen.getByTestId(id);
const query = (id: string) => screen.queryByTestId(id);

function renderPopoverProps(): ProfilePopoverProps {
  return { open: true, profile: PROFILE, onClose: vi.fn(), onOpenSettings: vi.fn(), onPresenceChange: vi.fn(), onStatusChange: vi.fn() };
}

function renderPopover(overrides: Partial<ProfilePopoverProps> = {}) {
  const props = {
    open: true,
    profile: PROFILE,
    onClose: vi.fn(),
    onOpenSettings: vi.fn(),
    onPresenceChange: vi.fn(),
    onStatusChange: vi.fn(),
    usageSummary: { weekly: { percent: 41.6, resetInDays: 1 }, onDemand: { spentUsd: 12.5, capUsd: 40, unlimited: false } },
    ...overrides,
  };
  render(
    <div>
      <button data-testid="outside">outside</button>
      <ProfilePopover {...props} />
    </div>,
  );
  return props;
}

describe("the profile popover", () => {
  test("shows initials, name and title; nothing when closed; initials fall back to YO", () => {
    const { rerender } = render(<ProfilePopover {...renderPopoverProps()} open={false} />);
    expect(query("profile-popover")).toBeNull();
    rerender(<ProfilePopover {...renderPopoverProps()} />);
    expect(byTestId("profile-popover").textContent).toContain("ALAna LindOps");
    rerender(<ProfilePopover {...renderPopoverProps()} profile={{ ...PROFILE, displayName: "  " }} />);
    expect(byTestId("profile-popover").textContent).toMatch(/^YO/);
  });

  test("a presence or status change stores only that field over the member's own profile", () => {
    // The card shows a profile merged with the directory's answer; the settings keep the member's own.
    const own: ProfileSettings = { displayName: "", title: "", email: "", statusText: "", presence: "online" };
    updateSettings({ ...getSettings(), profile: own });
    const props = renderPopover();
    fireEvent.click(byTestId("profile-presence-away"));
    expect(props.onPresenceChange).toHaveBeenCalledWith("away");
    expect(getSettings().profile).toEqual({ ...own, presence: "away" });
    fireEvent.click(byTestId("profile-update-status"));
    fireEvent.change(byTestId("profile-status-input"), { target: { value: "Lunch" } });
    fireEvent.keyDown(byTestId("profile-status-input"), { key: "Enter" });
    expect(getSettings().profile).toEqual({ ...own, presence: "away", statusText: "Lunch" });
  });

  test("the status is edited, saved by Enter or the button, and Escape leaves editing without closing", () => {
    updateSettings({ ...getSettings(), profile: PROFILE });
    const props = renderPopover();
    expect(byTestId("profile-update-status").textContent).toBe("Update statusOn call");
    fireEvent.click(byTestId("profile-update-status"));
    fireEvent.change(byTestId("profile-status-input"), { target: { value: "Lunch" } });
    fireEvent.keyDown(byTestId("profile-status-input"), { key: "Enter" });
    expect(props.onStatusChange).toHaveBeenCalledWith("Lunch");
    expect(getSettings().profile).toEqual({ ...PROFILE, statusText: "Lunch" });
    expect(query("profile-status-input")).toBeNull();

    fireEvent.click(byTestId("profile-update-status"));
    expect((byTestId("profile-status-input") as HTMLInputElement).value).toBe("Lunch");
    act(() => void updateSettings({ ...getSettings(), profile: { ...PROFILE, statusText: "Set elsewhere" } }));
    expect((byTestId("profile-status-input") as HTMLInputElement).value).toBe("Set elsewhere");
    fireEvent.keyDown(byTestId("profile-status-input"), { key: "Escape" });
    expect(query("profile-status-input")).toBeNull();
    expect(props.onClose).not.toHaveBeenCalled();

    fireEvent.click(byTestId("profile-update-status"));
    fireEvent.click(byTestId("profile-status-save"));
    expect(props.onStatusChange).toHaveBeenLastCalledWith("Set elsewhere");
  });

  test("Ctrl+, and Cmd+, open the settings; Escape and a press outside close; a press inside does not", () => {
    const props = renderPopover();
    fireEvent.keyDown(window, { key: ",", ctrlKey: true });
    fireEvent.keyDown(window, { key: ",", metaKey: true });
    fireEvent.keyDown(window, { key: "," });
    expect(props.onOpenSettings).toHaveBeenCalledTimes(2);
    fireEvent.mouseDown(byTestId("profile-presence-online"));
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.mouseDown(byTestId("outside"));
    expect(props.onClose).toHaveBeenCalledTimes(2);
    fireEvent.click(byTestId("profile-open-settings"));
    expect(props.onOpenSettings).toHaveBeenCalledTimes(3);
  });

  test.each([
    ["with a usage settings action", true],
    ["without one, the settings", false],
  ])("Change limit closes the popover and opens %s", (_, withUsage) => {
    const onOpenUsageSettings = vi.fn();
    const props = renderPopover(withUsage ? { onOpenUsageSettings } : {});
    fireEvent.click(byTestId("profile-weekly-usage"));
    fireEvent.click(byTestId("profile-weekly-usage-change-limit"));
    expect(props.onClose).toHaveBeenCalledTimes(1);
    expect(onOpenUsageSettings).toHaveBeenCalledTimes(withUsage ? 1 : 0);
    expect(props.onOpenSettings).toHaveBeenCalledTimes(withUsage ? 0 : 1);
  });
});

describe("the weekly usage flyout", () => {
  test.each([
    ["loading", undefined, true, { percent: "…", resetInDays: 7, onDemand: "$0/Unlimited" }],
    ["nothing answered", null, false, { percent: "0%", resetInDays: 7, onDemand: "$0/Unlimited" }],
    ["a capped cycle", { weekly: { percent: 41.6, resetInDays: 1 }, onDemand: { spentUsd: 12.5, capUsd: 40, unlimited: false } }, false, { percent: "42%", resetInDays: 1, onDemand: "$12.50/$40" }],
    ["the policy's limit when on-demand has none", { onDemand: { spentUsd: 3, capUsd: 10 }, policy: { unlimited: false } }, false, { percent: "0%", resetInDays: 7, onDemand: "$3/$10" }],
  ])("texts: %s", (_, summary, loading, expected) => {
    expect(weeklyUsageTexts(summary, loading)).toEqual(expected);
  });

  test("hover opens and leaving closes; a click pins it until a press outside", () => {
    const onChangeLimit = vi.fn();
    const summary = { weekly: { percent: 10, resetInDays: 1 }, onDemand: { spentUsd: 12.5, capUsd: 40, unlimited: false } };
    const { rerender } = render(
      <div>
        <span data-testid="outside" />
        <WeeklyUsageFlyout summary={summary} onChangeLimit={onChangeLimit} />
      </div>,
    );
    const button = byTestId("profile-weekly-usage");
    fireEvent.mouseEnter(button);
    expect(byTestId("profile-weekly-usage-weekly-row").textContent).toBe("Weekly usage10%Resets in 1 day");
    expect(byTestId("profile-weekly-usage-ondemand-row").textContent).toBe("On-demand$12.50/$40Spend this cycle");
    // Onto the flyout and off it again.
    fireEvent.mouseLeave(button, { relatedTarget: byTestId("profile-weekly-usage-flyout") });
    expect(query("profile-weekly-usage-flyout")).not.toBeNull();
    fireEvent.mouseLeave(byTestId("profile-weekly-usage-flyout"), { relatedTarget: document.body });
    expect(query("profile-weekly-usage-flyout")).toBeNull();

    fireEvent.click(button);
    fireEvent.mouseLeave(button, { relatedTarget: document.body });
    fireEvent.mouseDown(byTestId("profile-weekly-usage-flyout"));
    fireEvent.click(byTestId("profile-weekly-usage-change-limit"));
    expect(onChangeLimit).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(byTestId("outside"));
    expect(query("profile-weekly-usage-flyout")).toBeNull();
    // Unpinned by the press: hovering and leaving closes again.
    fireEvent.mouseEnter(button);
    fireEvent.mouseLeave(button, { relatedTarget: document.body });
    expect(query("profile-weekly-usage-flyout")).toBeNull();

    rerender(<WeeklyUsageFlyout loading onChangeLimit={onChangeLimit} />);
    fireEvent.mouseEnter(byTestId("profile-weekly-usage"));
    expect(byTestId("profile-weekly-usage-loading").textContent).toBe("Loading usage…");
    expect(byTestId("profile-weekly-usage").textContent).toBe("Weekly usage…");
  });
});
