import { beforeEach, describe, expect, test, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { setPageUrl } from "../../test/page-url";
import { ROUTE_VIEWS, makeRoute, parseRoute, readHashRoute, routePath, type Route, type RouteParams, type RouteView } from "./hashRouter";

const PAGE = "http://127.0.0.1:1420/";

function routeOf(hash: string): Route {
  const { pathname, search } = readHashRoute(hash);
  return parseRoute(pathname, search);
}

describe("reading routes", () => {
  test.each<{ hash: string; view: RouteView; extra?: Partial<Route> }>([
    { hash: "", view: "home" },
    { hash: "#", view: "home" },
    { hash: "#channels/abc", view: "home" },
    { hash: "#/", view: "home" },
    { hash: "#/nowhere", view: "home" },
    { hash: "#/channels", view: "home" },
    { hash: "#/channels/abc%20d", view: "channel", extra: { channelId: "abc d" } },
    { hash: "#/channels/", view: "channel", extra: { channelId: null } },
    { hash: "#/channels/a/b", view: "channel", extra: { channelId: "a" } },
    { hash: "#/channels/c1?debugBoot=1", view: "channel", extra: { channelId: "c1" } },
    // Escapes that do not decode are kept as written instead of failing the whole page.
    { hash: "#/channels/%E0%A4", view: "channel", extra: { channelId: "%E0%A4" } },
    { hash: "#/channels/100%", view: "channel", extra: { channelId: "100%" } },
    { hash: "#/bots/%ZZbot", view: "bot", extra: { botId: "%ZZbot" } },
    { hash: "#/messages/new", view: "messagesNew" },
    { hash: "#/messages/new/x", view: "home" },
    { hash: "#/bots/new", view: "botsNew" },
    { hash: "#/bots/b%2F1", view: "bot", extra: { botId: "b/1" } },
    { hash: "#/bots/", view: "bot", extra: { botId: null } },
    { hash: "#/brain", view: "brain", extra: { contactId: null } },
    { hash: "#/brain?contact=%20%20", view: "brain", extra: { contactId: null } },
    { hash: "#/brain?contact=%20ann%20lee", view: "brain", extra: { contactId: "ann lee" } },
    { hash: "#/brain/x", view: "home" },
    { hash: "#/projects/42", view: "projects" },
    { hash: "#/boards/kanban/b1", view: "boards" },
    { hash: "#/forumsx", view: "home" },
    { hash: "#/pulse", view: "pulse" },
    { hash: "#/pulse/1", view: "home" },
    { hash: "#/join?code=abc", view: "join" },
    { hash: "#/settings?section=voice", view: "settings", extra: { settingsSection: "voice" } },
    { hash: "#/settings?section=nope", view: "settings", extra: { settingsSection: "profile" } },
    { hash: "#/settings", view: "settings", extra: { settingsSection: "profile" } },
    { hash: "#/settings/voice", view: "home" },
  ])("$hash", ({ hash, view, extra }) => {
    expect(routeOf(hash)).toEqual(makeRoute(view, extra));
  });

  test("a path carrying its own query reads only the part before it", () => {
    expect(parseRoute("/sales?x=1", new URLSearchParams())).toEqual(makeRoute("sales"));
  });
});

describe("writing routes", () => {
  test.each<{ view: RouteView; params?: RouteParams; path: string }>([
    { view: "home", path: "/" },
    { view: "channel", params: { channelId: "abc d" }, path: "/channels/abc%20d" },
    { view: "channel", path: "/" },
    { view: "bot", params: { botId: "b/1" }, path: "/bots/b%2F1" },
    { view: "bot", params: { botId: null }, path: "/" },
    { view: "brain", params: { contactId: "ann lee" }, path: "/brain?contact=ann%20lee" },
    { view: "brain", path: "/brain" },
    { view: "settings", path: "/settings?section=profile" },
    { view: "settings", params: { settingsSection: "custom-emoji" }, path: "/settings?section=custom-emoji" },
  ])("$view $params", ({ view, params, path }) => {
    expect(routePath(view, params)).toBe(path);
  });

  test("every view reads back from the path written for it", () => {
    const params: RouteParams = { channelId: "c 1", botId: "b1", contactId: "ann", settingsSection: "voice" };
    for (const view of ROUTE_VIEWS) {
      const route = routeOf(`#${routePath(view, params)}`);
      expect(route.view).toBe(view);
      if (view === "channel") expect(route.channelId).toBe("c 1");
      if (view === "bot") expect(route.botId).toBe("b1");
      if (view === "brain") expect(route.contactId).toBe("ann");
      if (view === "settings") expect(route.settingsSection).toBe("voice");
    }
  });
});

describe("useHashRouter", () => {
  // The settings return path lives as long as the page: every test gets a fresh module.
  async function mountRouter(hash: string) {
    setPageUrl(`${PAGE}${hash}`);
    vi.resetModules();
    const { useHashRouter } = await import("./hashRouter");
    return renderHook(() => useHashRouter());
  }

  beforeEach(() => setPageUrl(PAGE));

  test("navigating to the route shown adds no history entry", async () => {
    const { result } = await mountRouter("#/channels/abc%20d");
    const entries = window.history.length;
    act(() => result.current.navigate("channel", { channelId: "abc d" }));
    expect(window.history.length).toBe(entries);
    act(() => result.current.navigate("agents"));
    expect(window.history.length).toBe(entries + 1);
    expect(window.location.hash).toBe("#/agents");
    expect(window.history.state).toEqual({ view: "agents" });
    expect([result.current.route, result.current.pathname]).toEqual([makeRoute("agents"), "/agents"]);
  });

  test("an address changed after the first render's read but before the router listens is the route shown", async () => {
    setPageUrl(`${PAGE}#/brain`);
    vi.resetModules();
    const { useHashRouter } = await import("./hashRouter");
    let moved = false;
    const { result } = renderHook(() => {
      const router = useHashRouter();
      if (!moved) {
        moved = true;
        window.location.hash = "#/";
      }
      return router;
    });
    expect(result.current.route).toEqual(makeRoute("home"));
    expect(result.current.pathname).toBe("/");
  });

  test("replace rewrites the entry; the state holds the view and its parameters", async () => {
    const { result } = await mountRouter("#/");
    const entries = window.history.length;
    act(() => result.current.navigate("bot", { botId: "b1", replace: true }));
    expect(window.history.length).toBe(entries);
    expect(window.location.hash).toBe("#/bots/b1");
    expect(window.history.state).toEqual({ view: "bot", botId: "b1", replace: true });
    expect(result.current.route).toEqual(makeRoute("bot", { botId: "b1" }));
  });

  test("closing the settings returns to where they were opened from, even after moving between sections", async () => {
    const { result } = await mountRouter("#/channels/c%201");
    act(() => result.current.navigate("settings"));
    expect(window.location.hash).toBe("#/settings?section=profile");
    act(() => result.current.navigate("settings", { settingsSection: "voice" }));
    expect(result.current.route.settingsSection).toBe("voice");
    act(() => result.current.closeSettings());
    expect(window.location.hash).toBe("#/channels/c%201");
    expect(window.history.state).toEqual({});
    expect(result.current.route).toEqual(makeRoute("channel", { channelId: "c 1" }));
  });

  test("closing settings opened straight from the address goes home", async () => {
    const { result } = await mountRouter("#/settings?section=voice");
    act(() => result.current.closeSettings());
    expect(window.location.hash).toBe("#/");
    expect(result.current.route.view).toBe("home");
  });

  test("follows popstate and hashchange", async () => {
    const { result } = await mountRouter("#/");
    act(() => {
      window.history.pushState(null, "", "#/pulse");
      window.dispatchEvent(new PopStateEvent("popstate"));
    });
    expect(result.current.route.view).toBe("pulse");
    act(() => {
      window.history.pushState(null, "", "#/channels/%E0%A4");
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });
    expect(result.current.route).toEqual(makeRoute("channel", { channelId: "%E0%A4" }));
    expect(result.current.pathname).toBe("/channels/%E0%A4");
  });
});
