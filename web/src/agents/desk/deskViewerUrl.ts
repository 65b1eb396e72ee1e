// The desk frame's address: the desktop URL the directory, the presenter or the local desk gave,
// with the viewer's connection parameters, and the origins a desk frame may have.
import { httpOriginOf, httpUrlOrigin, isLocalNoVncUrl, localComputerEndpoints, type ServiceConfig } from "../../platform/serviceConfig";
import { hasSessionToken } from "./poolSession";

// Relative desktop URLs are judged against this base; it never reaches the frame.
const DUMMY_BASE = "https://desk.invalid/";
const POOL_DESKTOP_PATH = /^\/s\/([^/]+)\/desktop(?:\/vnc\.html)?\/?$/i;

type Parsed = { url: URL; absolute: boolean };

/**
 * The URL as the browser will read it. Only http:, https: and relative URLs pass, decided on the
 * parsed URL: the parser drops blanks, tabs and line breaks wherever they stand, so "java\tscript:"
 * is the javascript: scheme and is refused, as is anything else that would run in the page's origin.
 */
function parseDeskUrl(text: string): Parsed | null {
  try {
    const url = new URL(text);
    return url.protocol === "http:" || url.protocol === "https:" ? { url, absolute: true } : null;
  } catch {
    // not absolute: relative, or nothing
  }
  try {
    return { url: new URL(text, DUMMY_BASE), absolute: false };
  } catch {
    return null;
  }
}

/** The websockify path the viewer connects to. */
function websockifyPath({ url }: Parsed, text: string): string {
  const pool = POOL_DESKTOP_PATH.exec(url.pathname);
  if (pool) return `s/${pool[1]}/desktop/websockify`;
  if (isLocalNoVncUrl(text)) return "websockify";
  return "computer-desktop/websockify";
}

/** The frame URL for a desktop URL, or null: empty, unparsable, or a scheme other than http(s). */
export function deskViewerUrl(desktopUrl: string | null | undefined): string | null {
  const text = (desktopUrl ?? "").trim();
  if (text === "") return null;
  const parsed = parseDeskUrl(text);
  if (!parsed) return null;
  const params: [string, string][] = [
    ["autoconnect", "true"],
    ["reconnect", "true"],
    ["reconnect_delay", "2000"],
    ["resize", "scale"],
    ["path", websockifyPath(parsed, text)],
  ];
  if (parsed.absolute) {
    for (const [name, value] of params) parsed.url.searchParams.set(name, value);
    return parsed.url.toString();
  }
  // A relative URL keeps its text; the parameters go before a fragment.
  const hash = text.indexOf("#");
  const head = hash < 0 ? text : text.slice(0, hash);
  const tail = hash < 0 ? "" : text.slice(hash);
  return `${head}${head.includes("?") ? "&" : "?"}${new URLSearchParams(params).toString()}${tail}`;
}

/** Whether a desktop URL may be shown: non-empty and, when a token is required, carrying it. */
export function deskUrlUsable(url: string | null | undefined, tokenRequired: boolean): boolean {
  const text = (url ?? "").trim();
  if (text === "") return false;
  return !tokenRequired || hasSessionToken(text);
}

export type DeskOriginSource = Pick<ServiceConfig, "tenantUrl" | "computerDesktopUrl" | "isolatedComputerHost">;

/**
 * The origins the community's configuration names for desks: its own origin (the presenter joins
 * bots to desks there), its desktop viewer's, the isolated-computer pool's and this computer's
 * desk viewer. A desk address anywhere else is never framed.
 */
export function communityDeskOrigins(config: DeskOriginSource | null | undefined): string[] {
  if (!config) return [];
  const pool = config.isolatedComputerHost?.trim() ? `https://${config.isolatedComputerHost.trim()}` : null;
  const origins = [httpOriginOf(config.tenantUrl), config.computerDesktopUrl, pool, localComputerEndpoints().desktopUrl].map(httpUrlOrigin);
  return [...new Set(origins.filter((origin): origin is string => origin !== null))];
}

/**
 * Whether a desk frame URL lies on one of `origins`; a relative URL is read against the page. A
 * presenter, a directory or a harness that names a desk elsewhere would otherwise put a page of
 * its choosing into the member's window, make it look live by its own messages, and hand it the
 * member's keyboard and mouse with "Take control".
 */
export function isDeskOrigin(url: string, origins: readonly string[], pageUrl: string = window.location.href): boolean {
  try {
    const parsed = new URL(url.trim(), pageUrl);
    return (parsed.protocol === "http:" || parsed.protocol === "https:") && origins.includes(parsed.origin);
  } catch {
    return false;
  }
}
