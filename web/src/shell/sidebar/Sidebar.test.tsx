import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import { activeCommunity } from "../../platform/communities";
import { setFeatureOverride } from "../../platform/featureFlags";
import * as updates from "../../platform/updateCheck";
import { installFakeBridge } from "../../../test/fake-bridge";
import { Sidebar, type SidebarProps } from "./Sidebar";

function mount(overrides: Partial<SidebarProps> = {}) {
  const props: SidebarProps = {
    view: "home",
    role: "support",
    relayConnected: true,
    relayStatus: "connected",
    streamEntries: [{ id: "c1", name: "general", label: "general", kind: "stream" }],
    peopleEntries: [{ id: "p1", name: "a".repeat(64), label: "Ana", kind: "person", presence: "online" }],
    botEntries: [{ id: "zezi-voz", name: "platform-bot", label: "Ostra", kind: "bot" }],
    searchEntries: [],
    switchableCommunities: [activeCommunity()],
    isEntryActive: () => false,
    botWorking: true,
    onOpenSettings: vi.fn(),
    onSelectModule: vi.fn(),
    onSelectChannel: vi.fn(),
    onSearchNavigate: vi.fn(),
    ...overrides,
  };
  render(
    <QueryClientProvider client={new QueryClient()}>
      <Sidebar {...props} />
    </QueryClientProvider>,
  );
  return props;
}

test("the rail in order: header, the role's menu, people, bots, channels, footer and card", () => {
  const props = mount();
  const sidebar = screen.getByTestId("app-sidebar");
  const order = ["sidebar-pinned-header", "sidebar-primary-menu", "dm-list", "bot-list", "stream-list", "sidebar-plugins-footer", "sidebar-profile-card"];
  const found = order.map((id) => within(sidebar).getByTestId(id));
  for (let i = 1; i < found.length; i++) {
    expect(found[i - 1]!.compareDocumentPosition(found[i]!) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  }
  const menu = () => within(screen.getByTestId("sidebar-primary-menu")).getAllByRole("button").map((b) => b.dataset.testid);
  // Boards is off until switched on; a support member never gets workflows or sales.
  expect(menu()).toEqual(["open-inbox-view", "open-brain-view"]);
  act(() => setFeatureOverride("boards", true));
  expect(menu()).toEqual(["open-inbox-view", "open-brain-view", "open-boards-view"]);
  expect(screen.getByTestId("open-inbox-view").getAttribute("data-active")).toBe("true");
  fireEvent.click(screen.getByTestId("open-boards-view"));
  expect(props.onSelectModule).toHaveBeenCalledWith(expect.objectContaining({ id: "boards" }));
  expect(screen.getByTestId("bot-working-ostra")).toBeTruthy();
  expect(screen.queryByTestId("boards-rail-scroll")).toBeNull();
  expect(screen.queryByTestId("sidebar-update-available")).toBeNull();
});

test("the switcher, the card's popover and the footer show what the shell hands in", () => {
  mount({ usage: { data: { weekly: { percent: 42 } }, isLoading: false }, plugins: <button type="button">market</button> });
  fireEvent.click(screen.getByTestId("community-switcher-current"));
  expect(screen.getByTestId(`community-switcher-option-${activeCommunity().slug}`).getAttribute("data-active")).toBe("true");
  expect(within(screen.getByTestId("sidebar-plugins-footer")).getByRole("button").textContent).toBe("market");
  fireEvent.click(screen.getByTestId("sidebar-profile-card"));
  expect(screen.getByTestId("profile-weekly-usage").textContent).toContain("42%");
});

test("the boards view gets its rail; the desktop program shows a newer version in the footer", async () => {
  installFakeBridge();
  setFeatureOverride("boards", true);
  vi.spyOn(updates, "checkForUpdate").mockResolvedValue({
    feed: { version: "9.0.0", platforms: {} },
    platform: { installKind: "appimage" },
    classification: { kind: "update-available", newerOnFeed: true },
  } as updates.UpdateCheckResult);
  mount({ view: "boards", boardsRail: <p>rail</p> });
  expect(screen.getByTestId("boards-rail-scroll").textContent).toBe("rail");
  expect(screen.getByTestId("open-boards-view").getAttribute("data-active")).toBe("true");
  expect((await screen.findByTestId("sidebar-update-available")).textContent).toContain("v 9.0.0 available");
});
