// The communities known on this device and which one is active. Each community lives under its own
// host: the tenant host for the main community, a slug and a dot before it for the others. The
// registry is kept in local storage under "platform-host-registry", cached after the first read.
import { BUILD_CONFIG, DEFAULT_TENANT_HOST } from "./buildConfig";
import { isRecord } from "./jsonValue";
import { createStore } from "./store";
import { readStoredTextIfReadable, storeText, writeStoredText } from "./webStorage";

/** One community. */
export interface CommunityHost {
  /** Lower-case label; "platform" for the community on the tenant host itself. */
  slug: string;
  name: string;
  /** Lower-case host, with its port when it has one. */
  host: string;
  /** "http://" + host for a loopback host, "https://" + host otherwise. */
  hostOrigin: string;
  /** `hostOrigin` with "http" replaced by "ws". */
  tenantUrl: string;
}

export interface HostRegistry {
  /** In registration order; `hostOrigin` is unique in the list. */
  hosts: CommunityHost[];
  activeHostOrigin: string;
}

export const HOST_REGISTRY_KEY = "platform-host-registry";

export const RESERVED_COMMUNITY_SLUGS: readonly string[] = Object.freeze([
  "www",
  "mail",
  "ftp",
  "api",
  "admin",
  "staging",
  "cdn",
  "ns",
  "mx",
  "local",
  "localhost",
  "caddy",
  "relay",
  "brain",
  "directory",
  "computer",
  "downloads",
  "preview",
  "join",
  "pair",
  "test",
]);

const RESERVED = new Set(RESERVED_COMMUNITY_SLUGS);

const DISPLAY_NAMES: Readonly<Record<string, string>> = { platform: "Tavrin", morvale: "Morvale", dev: "Dev" };

const PLATFORM_SLUG = "platform";
const PLATFORM_NAME = "Tavrin";

const LOOPBACK_NAMES = new Set(["localhost", "127.0.0.1", "::1"]);

/** The host name of a host text without its port; a bracketed IPv6 host loses its brackets. */
function hostNameOf(host: string): string {
  if (host.startsWith("[")) {
    const close = host.indexOf("]");
    if (close < 0) return host;
    const rest = host.slice(close + 1);
    return rest === "" || rest.startsWith(":") ? host.slice(1, close) : host;
  }
  // A bare IPv6 address has several colons and no port.
  if (host.indexOf(":") !== host.lastIndexOf(":")) return host;
  const colon = host.indexOf(":");
  return colon < 0 ? host : host.slice(0, colon);
}

/**
 * A host on this computer: "localhost", "127.0.0.1" or the IPv6 loopback ("::1", or "[::1]" with
 * or without a port), any letter case, with or without a port. The native side applies the same
 * rule to the URLs the page hands it.
 */
export function isLoopbackHost(host: string): boolean {
  return LOOPBACK_NAMES.has(hostNameOf(host.trim().toLowerCase()));
}

/** The lower-case host (with port) of a URL-like text: scheme, path and query removed. */
export function hostFromUrl(text: string): string {
  let rest = text.trim();
  if (rest === "") return "";
  rest = rest.replace(/^(?:https?|wss?):\/\//i, "");
  const slash = rest.indexOf("/");
  if (slash >= 0) rest = rest.slice(0, slash);
  const query = rest.indexOf("?");
  if (query >= 0) rest = rest.slice(0, query);
  return rest.trim().toLowerCase();
}

export type SlugValidation = { ok: true; slug: string } | { ok: false; error: string };

const SLUG_SHAPE = /^[a-z0-9][a-z0-9-]*[a-z0-9]$/;

/** Checks a community slug, trimmed and in lower case; the first failing rule names the fault. */
export function validateCommunitySlug(text: string): SlugValidation {
  const slug = text.trim().toLowerCase();
  if (slug === "") return { ok: false, error: "Enter a community slug." };
  if (slug.length < 2 || slug.length > 32) return { ok: false, error: "Slug must be 2–32 characters." };
  if (!SLUG_SHAPE.test(slug)) return { ok: false, error: "Slug must be lowercase letters, numbers, and hyphens." };
  if (RESERVED.has(slug)) return { ok: false, error: `Slug “${slug}” is reserved.` };
  return { ok: true, slug };
}

/** The display name of a community made without one. */
export function defaultCommunityName(slug: string): string {
  return DISPLAY_NAMES[slug] ?? slug;
}

/** The host of a slug: the tenant host for "platform", else the slug below the tenant host. */
export function communityHostForSlug(slug: string): string {
  const checked = validateCommunitySlug(slug);
  const label = checked.ok ? checked.slug : slug.trim().toLowerCase();
  return label === PLATFORM_SLUG ? DEFAULT_TENANT_HOST : `${label}.${DEFAULT_TENANT_HOST}`;
}

/** The slug of a tenant-domain host (or URL), or null for any other host. */
export function communitySlugFromHost(text: string): string | null {
  const host = hostFromUrl(text);
  if (host === "") return null;
  if (host === DEFAULT_TENANT_HOST) return PLATFORM_SLUG;
  const suffix = `.${DEFAULT_TENANT_HOST}`;
  if (!host.endsWith(suffix)) return null;
  const label = host.slice(0, -suffix.length);
  if (label === "" || label.includes(".")) return null;
  const checked = validateCommunitySlug(label);
  return checked.ok ? checked.slug : null;
}

/** The tenant host itself or one of its community subdomains. */
export function isCommunityHost(text: string): boolean {
  return communitySlugFromHost(text) !== null;
}

/** The HTTP origin of a community host: http for a loopback host, https otherwise. */
export function hostOriginForHost(host: string): string {
  const bare = hostFromUrl(host);
  if (bare === "") return `https://${DEFAULT_TENANT_HOST}`;
  return isLoopbackHost(bare) ? `http://${bare}` : `https://${bare}`;
}

export interface CommunityInput {
  slug: string;
  name?: string;
  host?: string;
}

export function makeCommunityHost({ slug, name, host }: CommunityInput): CommunityHost {
  const cleanSlug = slug.trim().toLowerCase();
  const givenHost = (host ?? "").trim().toLowerCase();
  const cleanHost = givenHost !== "" ? givenHost : communityHostForSlug(cleanSlug);
  const givenName = (name ?? "").trim();
  const hostOrigin = hostOriginForHost(cleanHost);
  return {
    slug: cleanSlug,
    name: givenName !== "" ? givenName : defaultCommunityName(cleanSlug),
    host: cleanHost,
    hostOrigin,
    tenantUrl: hostOrigin.replace(/^http/, "ws"),
  };
}

/** The host (with port) of a relay URL; ws and wss read as http and https. */
export function hostOfTenantUrl(url: string): string {
  try {
    return new URL(url.trim().replace(/^ws/i, "http")).host;
  } catch {
    return DEFAULT_TENANT_HOST;
  }
}

/** The community of the build's relay URL. */
export function defaultCommunity(): CommunityHost {
  const tenantUrl = BUILD_CONFIG.VITE_TENANT_URL.trim();
  if (tenantUrl === "") return makeCommunityHost({ slug: PLATFORM_SLUG, name: PLATFORM_NAME, host: DEFAULT_TENANT_HOST });
  const host = hostOfTenantUrl(tenantUrl);
  if (host === DEFAULT_TENANT_HOST) return makeCommunityHost({ slug: PLATFORM_SLUG, name: PLATFORM_NAME, host });
  const firstLabel = hostNameOf(host).split(".")[0]?.trim().toLowerCase() ?? "";
  const slug = communitySlugFromHost(host) ?? (firstLabel !== "" ? firstLabel : "local");
  return makeCommunityHost({ slug, name: host, host });
}

function builtinCommunities(): CommunityHost[] {
  return [
    makeCommunityHost({ slug: PLATFORM_SLUG, name: PLATFORM_NAME, host: DEFAULT_TENANT_HOST }),
    makeCommunityHost({ slug: "morvale", name: "Morvale", host: `morvale.${DEFAULT_TENANT_HOST}` }),
  ];
}

/** The default community first, then the built-in communities when it lies in the tenant domain. */
export function defaultHostRegistry(): HostRegistry {
  const first = defaultCommunity();
  const hosts = [first];
  if (isCommunityHost(first.host)) {
    for (const builtin of builtinCommunities()) {
      if (!hosts.some((h) => h.hostOrigin === builtin.hostOrigin)) hosts.push(builtin);
    }
  }
  return { hosts, activeHostOrigin: first.hostOrigin };
}

/**
 * A stored registry laid over the default one: every stored community is rebuilt from its slug,
 * name and host (a built-in of the same origin is replaced in its place), entries without a text
 * host and origin are dropped, and the built-in communities are always there.
 */
export function mergeStoredRegistry(stored: unknown, defaults: HostRegistry = defaultHostRegistry()): HostRegistry {
  const byOrigin = new Map<string, CommunityHost>(defaults.hosts.map((h) => [h.hostOrigin, h]));
  const entries = isRecord(stored) && Array.isArray(stored.hosts) ? stored.hosts : [];
  for (const entry of entries) {
    if (!isRecord(entry) || typeof entry.host !== "string" || typeof entry.hostOrigin !== "string") continue;
    const slug =
      typeof entry.slug === "string"
        ? entry.slug
        : hostFromUrl(typeof entry.tenantUrl === "string" ? entry.tenantUrl : entry.host);
    const community = makeCommunityHost({
      slug,
      name: typeof entry.name === "string" ? entry.name : undefined,
      host: entry.host,
    });
    byOrigin.set(community.hostOrigin, community);
  }
  const activeStored = isRecord(stored) ? stored.activeHostOrigin : undefined;
  return {
    hosts: [...byOrigin.values()],
    activeHostOrigin:
      typeof activeStored === "string" && byOrigin.has(activeStored) ? activeStored : defaults.activeHostOrigin,
  };
}

let cached: HostRegistry | undefined;
// The registry's listeners; the registry itself lives in `cached` because a switch may save
// without telling anyone.
const changes = createStore<null>(() => null);

/**
 * The stored registry's text; null when nothing is stored, undefined when there is no storage or
 * it refuses reading (the communities it may hold are unknown, not absent).
 */
const storedRegistryText = (): string | null | undefined => readStoredTextIfReadable("local", HOST_REGISTRY_KEY);

/** The registry: from the cache, else from local storage (or the default one), then cached. */
export function loadHostRegistry(): HostRegistry {
  if (cached) return cached;
  const text = storedRegistryText();
  // Only an empty key gets the default registry written into it: a storage that refused the read
  // may still hold the member's communities, and would take the write.
  if (text === undefined) return (cached = defaultHostRegistry());
  if (text === null) {
    cached = defaultHostRegistry();
    // A refused first write (or no storage) leaves the default registry in the cache; the next
    // change retries.
    writeStoredText("local", HOST_REGISTRY_KEY, JSON.stringify(cached));
    return cached;
  }
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    // The stored text stays as it is; the page goes on with the default registry.
    return (cached = defaultHostRegistry());
  }
  return (cached = mergeStoredRegistry(stored));
}

export function getHostRegistry(): HostRegistry {
  return loadHostRegistry();
}

/**
 * Caches and writes the registry, then tells the listeners when asked to. A refused write (storage
 * full or denied) is thrown after the listeners have heard of the change the cache already holds.
 */
function save(registry: HostRegistry, notify: boolean): void {
  cached = registry;
  try {
    storeText("local", HOST_REGISTRY_KEY, JSON.stringify(registry));
  } finally {
    if (notify) changes.notify();
  }
}

/** The active community; the first one when the active origin is not in the list. */
export function activeCommunity(): CommunityHost {
  const registry = getHostRegistry();
  return registry.hosts.find((h) => h.hostOrigin === registry.activeHostOrigin) ?? registry.hosts[0] ?? defaultCommunity();
}

/**
 * The active community's relay URL once the registry is loaded or stored; undefined before, so a
 * first start resolves the build's relay URL without touching the registry.
 */
export function storedActiveTenantUrl(): string | undefined {
  if (!cached && typeof storedRegistryText() !== "string") return undefined;
  return activeCommunity().tenantUrl;
}

/** Adds a community, or updates the one with the same origin in place (keeping its name when none is given). */
export function registerCommunity(input: CommunityInput): CommunityHost {
  const checked = validateCommunitySlug(input.slug);
  if (!checked.ok) throw new Error(checked.error);
  const record = makeCommunityHost({ slug: checked.slug, name: input.name, host: input.host });
  const registry = getHostRegistry();
  const index = registry.hosts.findIndex((h) => h.hostOrigin === record.hostOrigin);
  let result = record;
  let hosts: CommunityHost[];
  if (index >= 0) {
    const existing = registry.hosts[index] as CommunityHost;
    const givenName = (input.name ?? "").trim();
    result = { ...record, name: givenName !== "" ? givenName : existing.name };
    hosts = registry.hosts.map((h, i) => (i === index ? result : h));
  } else {
    hosts = [...registry.hosts, record];
  }
  save({ ...registry, hosts }, true);
  return result;
}

export interface SwitchOptions {
  /** Tell the listeners (default true); the shell's own community switch resets the page itself. */
  notify?: boolean;
}

export function switchCommunity(hostOrigin: string, options: SwitchOptions = {}): CommunityHost {
  const registry = getHostRegistry();
  const community = registry.hosts.find((h) => h.hostOrigin === hostOrigin);
  if (!community) throw new Error("Community is not registered on this device.");
  save({ ...registry, activeHostOrigin: hostOrigin }, options.notify !== false);
  return community;
}

export function switchCommunityNotify(hostOrigin: string): CommunityHost {
  return switchCommunity(hostOrigin, { notify: true });
}

/** Registers a community and makes it active (telling the listeners) unless it already is. */
export function registerAndActivateCommunity(input: CommunityInput): CommunityHost {
  const community = registerCommunity(input);
  if (getHostRegistry().activeHostOrigin !== community.hostOrigin) switchCommunityNotify(community.hostOrigin);
  return community;
}

/** The community of a tenant-domain host, registered and made active; null for any other host. */
export function communityFromHost(text: string): CommunityHost | null {
  const host = hostFromUrl(text.trim().toLowerCase());
  const slug = communitySlugFromHost(host);
  if (slug === null) return null;
  return registerAndActivateCommunity({ slug, name: defaultCommunityName(slug), host });
}

/**
 * Drops a community; the first remaining one becomes active when it was the active one. The
 * settings make another community active first, by the shell's switch, and then drop the old one
 * without telling the listeners (`notify` false): the switch tells them once the old shell is gone.
 */
export function removeCommunity(hostOrigin: string, options: SwitchOptions = {}): HostRegistry {
  const registry = getHostRegistry();
  if (registry.hosts.length <= 1) throw new Error("Keep at least one community.");
  if (!registry.hosts.some((h) => h.hostOrigin === hostOrigin)) return registry;
  const hosts = registry.hosts.filter((h) => h.hostOrigin !== hostOrigin);
  const activeHostOrigin =
    registry.activeHostOrigin === hostOrigin ? (hosts[0] as CommunityHost).hostOrigin : registry.activeHostOrigin;
  const next = { hosts, activeHostOrigin };
  save(next, options.notify !== false);
  return next;
}

/**
 * Tells the listeners that the registry changed, for a change saved without telling them (the
 * shell's own community switch tells them once the old shell is gone).
 */
export function notifyHostRegistryListeners(): void {
  changes.notify();
}

/** Calls `listener` (no argument) after every saved change that notifies; returns its removal. */
export function subscribeHostRegistry(listener: () => void): () => void {
  return changes.subscribe(listener);
}
