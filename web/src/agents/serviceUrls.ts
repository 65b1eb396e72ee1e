// Addresses of the agent services' routes.

const ABSOLUTE_HTTP = /^https?:\/\//i;

/**
 * `path` (with its query) under `base`. A relative base ("/harness") is joined as text; an absolute
 * one is parsed, its path extended and the query's parameters set on it, replacing ones of the same
 * name and keeping all others (a desk session's "session_token" survives).
 */
export function joinServiceUrl(base: string, path: string): string {
  const cut = path.indexOf("?");
  const rawPath = cut < 0 ? path : path.slice(0, cut);
  const query = cut < 0 ? undefined : path.slice(cut + 1);
  const pathPart = rawPath.startsWith("/") ? rawPath : `/${rawPath}`;
  const withoutSlash = (text: string) => (text.endsWith("/") ? text.slice(0, -1) : text);
  let url: URL | undefined;
  if (ABSOLUTE_HTTP.test(base.trim())) {
    try {
      url = new URL(base.trim());
    } catch {
      url = undefined;
    }
  }
  if (url === undefined) return `${withoutSlash(base)}${pathPart}${query !== undefined ? `?${query}` : ""}`;
  url.pathname = `${withoutSlash(url.pathname)}${pathPart}`;
  if (query !== undefined) for (const [name, value] of new URLSearchParams(query)) url.searchParams.set(name, value);
  return url.toString();
}

/** The presenter's event stream: a base on the page's own origin as it is, any other without its trailing slashes. */
export function presenterEventsUrl(base: string): string {
  return `${base.startsWith("/") ? base : base.replace(/\/+$/, "")}/api/events`;
}

/**
 * An address a service hands over for the desk frame, in its normalised form, when it is an
 * absolute http(s) URL; undefined for anything else ("javascript:", "data:", relative): the
 * frame must never load a script address in the page's own origin.
 */
export function absoluteHttpUrl(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  const text = value.trim();
  if (text === "") return undefined;
  try {
    const url = new URL(text);
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : undefined;
  } catch {
    return undefined;
  }
}
