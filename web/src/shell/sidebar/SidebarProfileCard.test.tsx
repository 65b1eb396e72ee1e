import { fireEvent, render, screen } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import { defaultSettings, updateSettings } from "../../platform/settings";
import { SidebarProfileCard, profileStatusLine } from "./SidebarProfileCard";

const base = { ...defaultSettings().profile, displayName: " Sam ", email: "sam@ex.test" };

test.each([
  ["connecting", "connecting", "", "", { connecting: true, text: "Connecting to community chat" }],
  ["authenticating", "authenticating", "Busy", "ok", { connecting: true, text: "Connecting to community chat" }],
  ["the member's status", "connected", " In a call ", "connected", { connecting: false, text: "In a call" }],
  ["the relay's word", "error", "", "error", { connecting: false, text: "relay error" }],
])("status line while %s", (_name, state, status, word, expected) => {
  expect(profileStatusLine(state === "connected", state, status, word)).toEqual(expected);
});

test("the card shows initials and the relay line, and toggles the popover whose settings entry closes it first", () => {
  updateSettings({ profile: { ...base, displayName: "", presence: "away" } });
  const onOpenSettings = vi.fn();
  render(<SidebarProfileCard relayConnected={false} connectionState="connecting" onOpenSettings={onOpenSettings} />);
  expect(screen.getByTestId("sidebar-profile-avatar").textContent).toBe("YO");
  expect(screen.getByTestId("relay-connecting").textContent).toBe("Connecting to community chat");
  fireEvent.click(screen.getByTestId("sidebar-profile-card"));
  fireEvent.click(screen.getByTestId("profile-open-settings"));
  expect(onOpenSettings).toHaveBeenCalledTimes(1);
  expect(screen.queryByTestId("profile-popover")).toBeNull();
});
