// The page's routes live after "#": the address maps to a Route record and back. The program serves
// the page document for every path, so nothing depends on the server path.
import { useCallback, useEffect, useState } from "react";
import { isSettingsSection, type SettingsSection } from "./settings";

export const ROUTE_VIEWS = [
  "home",
  "channel",
  "messagesNew",
  "botsNew",
  "bot",
  "brain",
  "sales",
  "agents",
  "pulse",
  "projects",
  "workflows",
  "builder",
  "boards",
  "studio",
  "forums",
  "join",
  "settings",
] as const;

export type RouteView = (typeof ROUTE_VIEWS)[number];

export interface Route {
  view: RouteView;
  /** The conversation of a "channel" view. */
  channelId: string | null;
  /** The bot of a "bot" view. */
  botId: string | null;
  /** The section of a "settings" view. */
  settingsSection: SettingsSection;
  /** The contact of a "brain" view. */
  contactId: string | null;
}

export interface RouteParams {
  channelId?: string | null;
  botId?: string | null;
  contactId?: string | null;
  settingsSection?: SettingsSection | null;
  /** Replace the current history entry instead of adding one. */
  replace?: boolean;
}

export function makeRoute(view: RouteView, extra: Partial<Omit<Route, "view">> = {}): Route {
  return { view, channelId: null, botId: null, settingsSection: "profile", contactId: null, ...extra };
}

export interface HashLocation {
  pathname: string;
  search: URLSearchParams;
}

/** The address hash as a path and its query; a hash that does not begin with "/" is the root. */
export function readHashRoute(hash: string = window.location.hash): HashLocation {
  const text = hash.startsWith("#") ? hash.slice(1) : hash;
  if (!text.startsWith("/")) return { pathname: "/", search: new URLSearchParams() };
  const mark = text.indexOf("?");
  if (mark < 0) return { pathname: text, search: new URLSearchParams() };
  return { pathname: text.slice(0, mark), search: new URLSearchParams(text.slice(mark + 1)) };
}

/**
 * A path segment with its percent escapes decoded. Escapes that do not decode (a cut-off UTF-8
 * sequence such as "%E0%A4", a lone "%") leave the segment as it was written: the address survives
 * reloads, so a throw here would stop every start of the page.
 */
export function decodeRouteSegment(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

/** The third "/"-separated segment, decoded; null when empty. */
function idSegment(pathname: string): string | null {
  const segment = pathname.split("/")[2] ?? "";
  return segment === "" ? null : decodeRouteSegment(segment);
}

// Views whose screens have paths of their own below the view's path.
const SECTION_VIEWS = ["projects", "workflows", "builder", "boards", "studio", "forums"] as const;
const EXACT_VIEWS = ["sales", "agents", "pulse"] as const;

export function parseRoute(pathname: string, search: URLSearchParams): Route {
  const mark = pathname.indexOf("?");
  const path = mark < 0 ? pathname : pathname.slice(0, mark);
  const contact = (search.get("contact") ?? "").trim();

  if (path.startsWith("/channels/")) return makeRoute("channel", { channelId: idSegment(path) });
  if (path === "/messages/new") return makeRoute("messagesNew");
  if (path === "/bots/new") return makeRoute("botsNew");
  if (path.startsWith("/bots/")) return makeRoute("bot", { botId: idSegment(path) });
  if (path === "/brain") return makeRoute("brain", { contactId: contact === "" ? null : contact });
  for (const view of EXACT_VIEWS) if (path === `/${view}`) return makeRoute(view);
  for (const view of SECTION_VIEWS) {
    if (path === `/${view}` || path.startsWith(`/${view}/`)) return makeRoute(view);
  }
  if (path === "/join") return makeRoute("join");
  if (path === "/settings") {
    const section = search.get("section");
    return makeRoute("settings", { settingsSection: isSettingsSection(section) ? section : "profile" });
  }
  return makeRoute("home");
}

/** The path of a view, without "#". */
export function routePath(view: RouteView, params: RouteParams = {}): string {
  switch (view) {
    case "home":
      return "/";
    case "channel":
      return params.channelId ? `/channels/${encodeURIComponent(params.channelId)}` : "/";
    case "messagesNew":
      return "/messages/new";
    case "botsNew":
      return "/bots/new";
    case "bot":
      return params.botId ? `/bots/${encodeURIComponent(params.botId)}` : "/";
    case "brain":
      return params.contactId ? `/brain?contact=${encodeURIComponent(params.contactId)}` : "/brain";
    case "settings":
      return `/settings?section=${isSettingsSection(params.settingsSection) ? params.settingsSection : "profile"}`;
    default:
      return `/${view}`;
  }
}

export function currentRoute(): Route {
  const { pathname, search } = readHashRoute();
  return parseRoute(pathname, search);
}

// Where closing the settings returns to; kept for the life of the page.
let settingsReturnPath: string | null = null;

function hashQuery(hash: string): string {
  const mark = hash.indexOf("?");
  return mark < 0 ? "" : hash.slice(mark);
}

export interface HashRouter {
  pathname: string;
  route: Route;
  navigate(view: RouteView, params?: RouteParams): void;
  closeSettings(): void;
}

interface Shown {
  route: Route;
  pathname: string;
}

// The route and its path, both read from the address at the same moment.
function readShown(): Shown {
  const { pathname, search } = readHashRoute();
  return { route: parseRoute(pathname, search), pathname };
}

export function useHashRouter(): HashRouter {
  const [{ route, pathname }, setShown] = useState<Shown>(readShown);

  useEffect(() => {
    const follow = () =>
      setShown((shown) => {
        const next = readShown();
        return next.pathname === shown.pathname && JSON.stringify(next.route) === JSON.stringify(shown.route) ? shown : next;
      });
    window.addEventListener("popstate", follow);
    window.addEventListener("hashchange", follow);
    // The address may have changed between the first render's read and these listeners (a script
    // or a link that set it while the page was still starting): that change fired no event here,
    // and the view would keep showing the old route while the address names another.
    follow();
    return () => {
      window.removeEventListener("popstate", follow);
      window.removeEventListener("hashchange", follow);
    };
  }, []);

  const navigate = useCallback((view: RouteView, params: RouteParams = {}) => {
    const rawHash = window.location.hash;
    const shown = readHashRoute(rawHash).pathname;
    const target = `#${routePath(view, params)}`;
    if (target === `#${shown}${hashQuery(rawHash)}` || target === rawHash) return;
    if (view === "settings" && shown !== "/settings") settingsReturnPath = shown || "/";
    const state = { view, ...params };
    if (params.replace) window.history.replaceState(state, "", target);
    else window.history.pushState(state, "", target);
    setShown(readShown());
  }, []);

  const closeSettings = useCallback(() => {
    window.history.pushState({}, "", `#${settingsReturnPath ?? "/"}`);
    setShown(readShown());
  }, []);

  return { pathname, route, navigate, closeSettings };
}
