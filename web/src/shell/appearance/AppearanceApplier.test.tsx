import { beforeEach, describe, expect, test, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import { QueryClient } from "@tanstack/react-query";
import { getHostRegistry, registerCommunity, switchCommunity } from "../../platform/communities";
import { getSettings, resetSettingsCache, updateSettings, type AppearanceSettings } from "../../platform/settings";
import { fakeSystemScheme } from "../../../test/system-scheme";
import { CommunitySwitchProvider, type CommunitySwitch } from "../../app/communitySwitch";
import { AppearanceApplier } from "./AppearanceApplier";

const root = document.documentElement;
const isDark = () => root.classList.contains("dark");

function setAppearance(over: Partial<AppearanceSettings>, byHost: Record<string, Partial<AppearanceSettings>> = {}): void {
  act(() => {
    updateSettings({ appearance: { ...getSettings().appearance, ...over }, appearanceByHost: byHost });
  });
}

beforeEach(() => {
  resetSettingsCache();
  root.className = "";
});

describe("AppearanceApplier", () => {
  test("renders its children and applies the settings' appearance, then each change", () => {
    fakeSystemScheme(false);
    render(
      <AppearanceApplier>
        <p>inside</p>
      </AppearanceApplier>,
    );
    expect(screen.getByText("inside")).toBeTruthy();
    expect(root.getAttribute("data-kavel-theme")).toBe("kavel");
    setAppearance({ theme: "ocean", accentColor: "#ff0000", fontSize: "larger" });
    expect(root.hasAttribute("data-kavel-theme")).toBe(false);
    expect(root.style.getPropertyValue("--primary")).toBe("0 100% 50%");
    expect(root.getAttribute("data-font-size")).toBe("larger");
  });

  test("follows a system flip only while the colour mode is system, and stops listening on change or unmount", () => {
    const system = fakeSystemScheme(false);
    const view = render(<AppearanceApplier />);
    expect(isDark()).toBe(false);
    act(() => system.flip(true));
    expect(isDark()).toBe(true);
    expect(system.listenerCount()).toBe(1);

    setAppearance({ colorMode: "light" });
    expect(system.listenerCount()).toBe(0);
    act(() => system.flip(true));
    expect(isDark()).toBe(false);

    setAppearance({ colorMode: "system" });
    expect(isDark()).toBe(true);
    expect(system.listenerCount()).toBe(1);
    view.unmount();
    expect(system.listenerCount()).toBe(0);
  });

  test("with per-community appearance, switching community applies that community's own", () => {
    fakeSystemScheme(false);
    const home = getHostRegistry().activeHostOrigin;
    const other = registerCommunity({ slug: "north", name: "North" }).hostOrigin;
    setAppearance({ appearanceScope: "community", colorMode: "light" }, { [other]: { colorMode: "dark", theme: "ocean", accentColor: "#808080" } });
    render(<AppearanceApplier />);
    expect(isDark()).toBe(false);

    act(() => void switchCommunity(other));
    expect(isDark()).toBe(true);
    expect(root.style.getPropertyValue("--ring")).toBe("243 73% 50%");

    act(() => void switchCommunity(home));
    expect(isDark()).toBe(false);
    expect(root.getAttribute("data-kavel-theme")).toBe("kavel");
  });

  test("a switch from the switcher applies the new community's appearance once the new shell is up", () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
    try {
      fakeSystemScheme(false);
      const south = registerCommunity({ slug: "south", name: "South" }).hostOrigin;
      setAppearance({ appearanceScope: "community", colorMode: "light" }, { [south]: { colorMode: "dark" } });
      let api: CommunitySwitch | undefined;
      render(
        <AppearanceApplier>
          <CommunitySwitchProvider queryClient={new QueryClient()}>
            {(switchApi) => {
              api = switchApi;
              return <p>shell</p>;
            }}
          </CommunitySwitchProvider>
        </AppearanceApplier>,
      );
      expect(isDark()).toBe(false);
      act(() => void api?.requestCommunitySwitch(south));
      // The registry's readers hear of the switch with the new shell, on the next frame.
      expect(isDark()).toBe(false);
      act(() => void vi.advanceTimersToNextFrame());
      expect(screen.getByText("shell")).toBeTruthy();
      expect(isDark()).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});
