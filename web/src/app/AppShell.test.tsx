import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { installFakeBridge } from "../../test/fake-bridge";
import { ROUTE_CRASH_TITLE } from "../agents/RouteErrorBoundary";
import { registerCommunity, switchCommunity, switchCommunityNotify } from "../platform/communities";
import { setFeatureOverride } from "../platform/featureFlags";
import { AppRoot } from "./AppRoot";
import { ROUTE_PAGES } from "./routePages";

// A loopback community: no membership gate, and with the identity never answering nothing connects.
const REGISTRY = {
  hosts: [{ slug: "local", name: "local", host: "127.0.0.1:3999", hostOrigin: "http://127.0.0.1:3999", tenantUrl: "ws://127.0.0.1:3999" }],
  activeHostOrigin: "http://127.0.0.1:3999",
};

const OTHER = { slug: "other", host: "127.0.0.1:3998", hostOrigin: "http://127.0.0.1:3998" };

function go(hash: string) {
  act(() => {
    window.history.pushState({}, "", hash);
    window.dispatchEvent(new HashChangeEvent("hashchange"));
  });
}

describe("AppShell", () => {
  const brainPage = ROUTE_PAGES.brain;
  beforeEach(() => {
    localStorage.setItem("platform-host-registry", JSON.stringify(REGISTRY));
    window.history.replaceState({}, "", "#/");
    const bridge = installFakeBridge();
    void bridge.hang("identity_get_or_create");
  });
  afterEach(() => {
    ROUTE_PAGES.brain = brainPage;
  });

  test("a route page that throws shows the view's fallback beside the sidebar; a new route key clears it", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    function Broken(): never {
      throw new Error("page broke");
    }
    ROUTE_PAGES.brain = (shell) => (shell.router.route.contactId === "bad" ? <Broken /> : <p data-testid="brain-page" />);
    render(<AppRoot />);
    await screen.findByTestId("inbox-feed");
    go("#/brain?contact=bad");
    expect((await screen.findByTestId("shell-error-boundary")).textContent).toContain(ROUTE_CRASH_TITLE);
    expect(screen.getByTestId("app-sidebar")).toBeTruthy();
    // The same view with another contact is another route key.
    go("#/brain?contact=good");
    await screen.findByTestId("brain-page");
    expect(screen.queryByTestId("shell-error-boundary")).toBeNull();
    go("#/brain?contact=bad");
    await screen.findByTestId("shell-error-boundary");
    go("#/");
    await screen.findByTestId("inbox-feed");
    expect(screen.queryByTestId("shell-error-boundary")).toBeNull();
  });

  test("Ctrl+, opens the settings and, pressed again, returns to the route before them", async () => {
    window.history.replaceState({}, "", "#/channels/general");
    render(<AppRoot />);
    await screen.findByTestId("app-sidebar");
    fireEvent.keyDown(window, { key: ",", ctrlKey: true });
    await waitFor(() => expect(window.location.hash).toBe("#/settings?section=profile"));
    fireEvent.keyDown(window, { key: ",", metaKey: true });
    await waitFor(() => expect(window.location.hash).toBe("#/channels/general"));
    // Without the modifier the key is plain text.
    fireEvent.keyDown(window, { key: "," });
    expect(window.location.hash).toBe("#/channels/general");
  });

  test("the boards view: the list and the sidebar's boards rail while the feature is on, nothing while it is off", async () => {
    window.history.replaceState({}, "", "#/boards");
    setFeatureOverride("boards", true);
    const view = render(<AppRoot />);
    await screen.findByTestId("boards-page-content");
    expect(screen.getByTestId("boards-rail-scroll").contains(screen.getByTestId("boards-rail-list"))).toBe(true);
    go("#/boards/kanban/product1");
    await screen.findByTestId("kanban-board-detail");
    expect(screen.getByTestId("boards-rail-kanban-product1").dataset.active).toBe("true");
    view.unmount();

    setFeatureOverride("boards", false);
    render(<AppRoot />);
    await screen.findByTestId("app-sidebar");
    expect(screen.queryByTestId("kanban-board-detail")).toBeNull();
    expect(screen.queryByTestId("inbox-feed")).toBeNull();
  });

  test("the settings overlay: the route's section, a choice replaces it, one press of Ctrl+, or Escape closes once", async () => {
    window.history.replaceState({}, "", "#/channels/general");
    render(<AppRoot />);
    await screen.findByTestId("app-sidebar");
    go("#/settings?section=appearance");
    const overlay = await screen.findByTestId("settings-overlay");
    // The view loads with its first showing.
    await waitFor(() => expect(overlay.querySelector('[data-testid="settings-panel-appearance"]')).toBeTruthy(), { timeout: 15_000 });
    const depth = window.history.length;
    fireEvent.click(screen.getByTestId("settings-nav-compute"));
    await screen.findByTestId("settings-panel-compute");
    expect([window.location.hash, window.history.length]).toEqual(["#/settings?section=compute", depth]);

    fireEvent.click(screen.getByTestId("settings-nav-developer"));
    fireEvent.click(await screen.findByTestId("role-switcher-sales"));
    expect(JSON.parse(localStorage.getItem("platform-settings")!).developerRole).toBe("sales");
    expect(screen.getByTestId("role-switcher").getAttribute("data-active-role")).toBe("sales");

    // Pressed where keys arrive (the page, not the window itself): the view and the shell both
    // know the key, and the settings close once, back to where they were opened from.
    fireEvent.keyDown(document.body, { key: ",", ctrlKey: true });
    await waitFor(() => expect(window.location.hash).toBe("#/channels/general"));
    expect(screen.queryByTestId("settings-overlay")).toBeNull();
    expect(window.history.length).toBe(depth + 1);

    go("#/settings?section=nope");
    await screen.findByTestId("settings-panel-profile");
    fireEvent.keyDown(document.body, { key: "Escape" });
    await waitFor(() => expect(window.location.hash).toBe("#/channels/general"));
  });

  test("no settings overlay while a change of community is being settled", async () => {
    registerCommunity({ slug: OTHER.slug, host: OTHER.host });
    window.history.replaceState({}, "", "#/settings?section=environment");
    render(<AppRoot />);
    await screen.findByTestId("settings-panel-environment", {}, { timeout: 15_000 });
    // A change of the active community inside this shell (a join completing elsewhere, say).
    act(() => {
      switchCommunityNotify(OTHER.hostOrigin);
    });
    await waitFor(() => expect(screen.queryByTestId("settings-overlay")).toBeNull());
    switchCommunity(REGISTRY.activeHostOrigin, { notify: false });
  });

  test("a view without a page of its own shows the inbox, not a placeholder; the agents view its page", async () => {
    window.history.replaceState({}, "", "#/join");
    render(<AppRoot />);
    await screen.findByTestId("inbox-feed");
    go("#/agents");
    await screen.findByTestId("agents-page-content", {}, { timeout: 15_000 });
    expect(screen.queryByTestId("inbox-feed")).toBeNull();
  });

  test("the catalogue views show their pages, and the sales view its workspace for the member's role", async () => {
    render(<AppRoot />);
    await screen.findByTestId("inbox-feed");
    for (const view of ["pulse", "projects", "workflows", "builder", "studio", "forums"]) {
      go(`#/${view}`);
      await screen.findByTestId(`${view}-page-content`);
      expect(screen.queryByTestId("inbox-feed")).toBeNull();
    }
    go("#/sales");
    // The member of a loopback community is its admin: the workspace, not the gate.
    await screen.findByTestId("sales-tab-contacts", {}, { timeout: 15_000 });
    expect(screen.getByTestId("sales-page-content").textContent).toContain("Contacts, companies, forecast, and tasks for 127.0.0.1:3999.");
  });

  test("the built-in agent's bot page shows its conversation; its title opens the profile editor; the call ends off the agent's views", async () => {
    window.history.replaceState({}, "", "#/bots/ostra");
    render(<AppRoot />);
    expect((await screen.findByTestId("presenter-chat-offline")).textContent).toBe("Connect to the community relay to talk to Ostra.");
    const call = screen.getByTestId("desk-call-toggle");
    fireEvent.click(call);
    expect(call.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByTestId("presenter-chat-title"));
    expect((screen.getByTestId("bot-profile-name") as HTMLInputElement).value).toBe("Ostra");
    fireEvent.click(screen.getByTestId("bot-profile-back"));
    expect(screen.queryByTestId("bot-profile-overlay")).toBeNull();
    go("#/");
    await screen.findByTestId("inbox-feed");
    go("#/bots/ostra");
    expect((await screen.findByTestId("desk-call-toggle")).getAttribute("aria-pressed")).toBe("false");
  });
});
