import { fireEvent, screen } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { getSettings, resetSettingsCache } from "../../platform/settings";
import { resolveFeatureEnabled } from "../../platform/featureFlags";
import { fillLocalStorage } from "../../workspaces/tickets/testing/fullStorage";
import { SettingsPanel } from "./SettingsPanel";
import { renderWithQueries } from "../../directory/panels/testPanels";
import { renderView, viewProps } from "./testView";

beforeEach(() => resetSettingsCache());

const shownPanel = () => screen.getByTestId("settings-content-pane").firstElementChild?.getAttribute("data-testid");

describe("the settings frame", () => {
  test.each([
    { section: undefined, shown: "settings-panel-profile", header: "Profile" },
    { section: "no-such-section", shown: "settings-panel-profile", header: "Profile" },
    { section: "shortcuts", shown: "settings-panel-shortcuts", header: "Keyboard shortcuts" },
    { section: "engines", shown: "settings-panel-engines", header: "Engines" },
  ])("section $section shows $shown", ({ section, shown, header }) => {
    renderView({ section });
    expect(shownPanel()).toBe(shown);
    expect(screen.getByTestId(shown.replace("panel", "page")).querySelector("h1")?.textContent).toBe(header);
    // The shown section is the highlighted navigation item.
    expect(screen.getByTestId(shown.replace("panel", "nav")).getAttribute("aria-current")).toBe("page");
  });

  test("the top chrome, the version line, the navigation order; a choice reports its id", () => {
    const { props } = renderView();
    expect(screen.getByTestId("settings-top-chrome")).toBeTruthy();
    expect(screen.getByTestId("settings-nav-version").textContent).toMatch(/^Tavrin Desktop /);
    const ids = [...screen.getByTestId("settings-view").querySelectorAll("[data-testid^='settings-nav-']")].map((e) => e.getAttribute("data-testid"));
    expect(ids.slice(0, 3)).toEqual(["settings-nav-profile", "settings-nav-appearance", "settings-nav-notifications"]);
    expect(ids.slice(-2)).toEqual(["settings-nav-developer", "settings-nav-version"]);
    expect(screen.getByTestId("settings-nav-community-members").textContent).toBe("Invites");
    fireEvent.click(screen.getByTestId("settings-nav-compute"));
    expect(props.onSectionChange).toHaveBeenCalledWith("compute");
    fireEvent.click(screen.getByTestId("settings-back-to-app"));
    fireEvent.click(screen.getByRole("button", { name: "Close settings" }));
    expect(props.onClose).toHaveBeenCalledTimes(2);
  });

  test.each([
    { name: "Escape", key: "Escape", init: {}, closes: true },
    { name: "Ctrl+,", key: ",", init: { ctrlKey: true }, closes: true },
    { name: "Cmd+,", key: ",", init: { metaKey: true }, closes: true },
    { name: "a plain comma", key: ",", init: {}, closes: false },
    { name: "Ctrl+Shift+,", key: ",", init: { ctrlKey: true, shiftKey: true }, closes: false },
    { name: "Ctrl+K", key: "k", init: { ctrlKey: true }, closes: false },
  ])("$name closes: $closes", ({ key, init, closes }) => {
    const { props } = renderView();
    let seenBelow = false;
    const below = () => (seenBelow = true);
    window.addEventListener("keydown", below);
    const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
    screen.getByTestId("settings-profile-displayName").dispatchEvent(event);
    window.removeEventListener("keydown", below);
    expect(props.onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
    expect(event.defaultPrevented).toBe(closes);
    // A closing key is the view's alone: the shell's own "," toggle does not close it a second time.
    expect(seenBelow).toBe(!closes);
  });

  test("the key listener goes with the view", () => {
    const { props, unmount } = renderView();
    unmount();
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", cancelable: true }));
    expect(props.onClose).not.toHaveBeenCalled();
  });

  test("a panel for an id it does not know shows nothing", () => {
    const { container } = renderWithQueries(<SettingsPanel {...viewProps()} section="nope" />);
    expect(container.innerHTML).toBe("");
  });
});

describe("a write the device's storage refuses", () => {
  test.each([
    { section: "notifications", control: "settings-notifications-while-viewing", stored: () => getSettings().notifications.notifyWhileViewing },
    { section: "experimental", control: "experimental-toggle-workflows", stored: () => resolveFeatureEnabled("workflows") },
  ])("in $section: the control shows the stored value again and the view says so; the next kept write clears it", ({ section, control, stored }) => {
    getSettings();
    renderView({ section });
    const toggle = () => screen.getByTestId(control);
    const before = toggle().getAttribute("aria-checked");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const allow = fillLocalStorage();
    fireEvent.click(toggle());
    allow();
    warn.mockRestore();
    expect(toggle().getAttribute("aria-checked")).toBe(before);
    expect(screen.getByTestId("settings-save-error").textContent).toBe("This setting could not be saved on this device.");
    // What a reload would read is what the control shows.
    resetSettingsCache();
    expect(String(stored())).toBe(before);

    fireEvent.click(toggle());
    expect(toggle().getAttribute("aria-checked")).toBe(String(before !== "true"));
    expect(screen.queryByTestId("settings-save-error")).toBeNull();
  });
});
