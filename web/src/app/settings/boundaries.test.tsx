import { fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { SETTINGS_RELOAD_HASH, SETTINGS_SECTION_CRASH_TITLE } from "./boundaries";
import { renderView } from "./testView";

// The compute section stands in for any section that throws while it draws.
vi.mock("../../directory/settings/ComputeSection", () => ({
  ComputeSection: () => {
    throw new Error("section broke");
  },
}));

afterEach(() => {
  vi.restoreAllMocks();
  window.history.replaceState(null, "", "#/");
});

describe("a settings section that crashes", () => {
  test("shows the fallback in its place; the navigation stays; another section clears it; Reload opens Profile", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const view = renderView({ section: "compute" });
    const settings = screen.getByTestId("settings-view");
    expect(within(settings).getByTestId("shell-error-boundary").textContent).toContain(SETTINGS_SECTION_CRASH_TITLE);
    expect(screen.getByTestId("settings-nav-profile")).toBeTruthy();
    fireEvent.click(screen.getByTestId("settings-nav-profile"));
    expect(view.props.onSectionChange).toHaveBeenCalledWith("profile");
    view.show({ section: "profile" });
    expect(screen.queryByTestId("shell-error-boundary")).toBeNull();
    expect(screen.getByTestId("settings-panel-profile")).toBeTruthy();

    view.show({ section: "compute" });
    window.history.replaceState(null, "", "#/settings?section=compute");
    const reload = vi.fn();
    vi.spyOn(window, "location", "get").mockReturnValue({ ...window.location, reload });
    const replace = vi.spyOn(window.history, "replaceState");
    fireEvent.click(screen.getByTestId("shell-error-boundary-reload"));
    expect(replace).toHaveBeenCalledWith(window.history.state, "", SETTINGS_RELOAD_HASH);
    expect(SETTINGS_RELOAD_HASH).toBe("#/settings?section=profile");
    expect(reload).toHaveBeenCalledTimes(1);
  });
});
