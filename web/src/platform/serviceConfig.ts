// Every service URL of a community, derived from its relay URL and the build's configured bases;
// the optional local computer desk; a reachability probe; the start of the local computer-use
// driver.
import { invoke, isNativeShell } from "./bridge";
import { BUILD_CONFIG, DEFAULT_LOCAL_RELAY_URL, DEFAULT_TENANT_HOST } from "./buildConfig";
import { hostFetch } from "./hostFetch";
import { usesNativeTransport } from "./transport";
import { withTimeLimit } from "./timeLimit";
import { isLoopbackHost, storedActiveTenantUrl } from "./communities";

/** All service URLs of one community. */
export interface ServiceConfig {
  /** The community's relay URL (ws or wss). */
  tenantUrl: string;
  brainHttpUrl: string;
  presenterHttpUrl: string;
  /** May be "/"-relative. */
  harnessHttpUrl: string;
  computerDesktopUrl: string | null;
  directoryHttpUrl: string;
  /** Host of the relay URL, with its port when it has one. */
  kavelPublicHost: string;
  /** The relay is not on a loopback host. */
  remoteTenant: boolean;
  /** The harness URL is empty, "/"-relative or on a loopback host. */
  localHarness: boolean;
  isolatedComputerHost: string | null;
  /** Agents' computers come from the isolated-computer pool; always true. */
  usesIsolatedComputerPool: true;
}

/** The reply of `cua_try_spawn`, handed on as it is. */
export interface CuaStatus {
  enabled: boolean;
  spawned: boolean;
  message: string;
}

/** A relay URL: ws or wss kept; http(s) becomes ws(s); anything else gets "ws://"; empty is the local relay. */
export function normalizeTenantUrl(text: string): string {
  const trimmed = text.trim();
  if (trimmed === "") return DEFAULT_LOCAL_RELAY_URL;
  if (/^wss?:\/\//i.test(trimmed)) return trimmed;
  if (/^https?:\/\//i.test(trimmed)) return `ws${trimmed.slice(4)}`;
  return `ws://${trimmed}`;
}

/** The parsed URL of a relay (or any) URL read as http or https; null when it does not parse. */
function parseAsHttp(url: string): URL | null {
  try {
    return new URL(url.trim().replace(/^ws/i, "http"));
  } catch {
    return null;
  }
}

/** The origin of an absolute http(s) URL; null for anything else (a "/"-relative base among them). */
export function httpUrlOrigin(url: string | null | undefined): string | null {
  try {
    const parsed = new URL((url ?? "").trim());
    return parsed.protocol === "http:" || parsed.protocol === "https:" ? parsed.origin : null;
  } catch {
    return null;
  }
}

/** The http or https origin of a ws or wss URL (a default port dropped); the text itself when it does not parse. */
export function httpOriginOf(url: string): string {
  const text = url.trim().replace(/^ws/i, "http");
  return parseAsHttp(text)?.origin ?? text;
}

/** The relay is not on this computer; an unparsable URL is not remote. */
export function isRemoteTenant(url: string): boolean {
  const parsed = parseAsHttp(normalizeTenantUrl(url));
  return parsed !== null && !isLoopbackHost(parsed.hostname);
}

/** A relay host inside the platform's own network: "relay", or a name ending ".internal". */
export function isInternalRelayHost(hostName: string): boolean {
  const name = hostName.trim().toLowerCase();
  return name === "relay" || name.endsWith(".internal");
}

/** The tenant host or any subdomain of it, without regard to letter case. */
export function isTenantDomainHost(hostName: string): boolean {
  const name = hostName.trim().toLowerCase();
  return DEFAULT_TENANT_HOST !== "" && (name === DEFAULT_TENANT_HOST || name.endsWith(`.${DEFAULT_TENANT_HOST}`));
}

/**
 * Whether a base configured in the build applies to the community of `tenantUrl`: the build's
 * bases serve the default community, and every other community of the tenant domain gets bases
 * under its own origin (null). Relative, loopback and internal bases always apply.
 */
export function configuredServiceBase(tenantUrl: string, configured: string): string | null {
  const base = configured.trim();
  if (base === "") return null;
  if (base.startsWith("/")) return base;
  const baseHost = parseAsHttp(base)?.hostname.toLowerCase();
  if (baseHost === undefined || isLoopbackHost(baseHost) || isInternalRelayHost(baseHost)) return base;
  const relayHost = parseAsHttp(tenantUrl)?.hostname.toLowerCase();
  if (relayHost === undefined || isInternalRelayHost(relayHost) || relayHost === baseHost) return base;
  const buildRelayHost = parseAsHttp(BUILD_CONFIG.VITE_TENANT_URL)?.hostname.toLowerCase();
  if (baseHost === buildRelayHost || (isTenantDomainHost(baseHost) && isTenantDomainHost(relayHost))) return null;
  return base;
}

/** "http(s)://" then localhost, 127.0.0.1 or [::1], an optional port, then "/" or the end. */
const LOOPBACK_URL = /^https?:\/\/(?:127\.0\.0\.1|localhost|\[::1\])(?::\d*)?(?:\/|$)/i;

export interface IsolatedComputerBases {
  host: string;
  harnessHttpUrl: string;
  computerDesktopUrl: string;
}

/** The isolated-computer pool's harness and desktop viewer; null when the build has no such host or a loopback one. */
export function isolatedComputerBases(configuredHost: string = BUILD_CONFIG.VITE_ISOLATED_COMPUTER_HOST): IsolatedComputerBases | null {
  const host = hostPart(configuredHost);
  if (host === "" || isLoopbackHost(host)) return null;
  return {
    host,
    harnessHttpUrl: `https://${host}/computer`,
    computerDesktopUrl: `https://${host}/computer-desktop/vnc.html`,
  };
}

/** The host of a host text (letter case kept): scheme, path and query removed. */
function hostPart(text: string): string {
  const rest = text.trim().replace(/^[a-z][a-z0-9+.-]*:\/\//i, "");
  return (rest.split(/[/?#]/)[0] ?? "").trim();
}

/** Empty, "/"-relative, or a URL on a loopback host; an unparsable URL is not local. */
export function isLocalHarnessUrl(url: string): boolean {
  const text = url.trim();
  if (text === "" || text.startsWith("/")) return true;
  const parsed = parseAsHttp(text);
  return parsed !== null && isLoopbackHost(parsed.hostname);
}

/**
 * The service URLs of a community: of `tenantUrl` when given, else of the active community once
 * the registry is stored, else of the build's relay URL. Reads the registry, never changes it, and
 * gives a fresh record on every call.
 */
export function resolveServiceConfig(tenantUrl?: string): ServiceConfig {
  const chosen = [tenantUrl?.trim(), storedActiveTenantUrl(), BUILD_CONFIG.VITE_TENANT_URL].find(
    (text): text is string => typeof text === "string" && text.trim() !== "",
  );
  const relayUrl = normalizeTenantUrl(chosen ?? "");
  const origin = httpOriginOf(relayUrl);
  const remote = isRemoteTenant(relayUrl);
  const kept = (configured: string) => configuredServiceBase(relayUrl, configured);
  const isolated = isolatedComputerBases();

  const directory = kept(BUILD_CONFIG.VITE_DIRECTORY_HTTP_URL) ?? `${origin}/directory`;

  const brainBase = kept(BUILD_CONFIG.VITE_BRAIN_HTTP_URL);
  const brain =
    brainBase !== null && (!remote || (!brainBase.startsWith("/") && !LOOPBACK_URL.test(brainBase)))
      ? brainBase
      : `${origin}/brain`;

  const harnessBase = kept(BUILD_CONFIG.VITE_HARNESS_HTTP_URL);
  let harness: string;
  if (isolated) harness = isolated.harnessHttpUrl;
  else if (harnessBase !== null && (!remote || (harnessBase !== "/harness" && !LOOPBACK_URL.test(harnessBase))))
    harness = harnessBase;
  else harness = `${origin}/computer`;

  const desktopBase = kept(BUILD_CONFIG.VITE_COMPUTER_DESKTOP_URL);
  const desktop = isolated
    ? isolated.computerDesktopUrl
    : (desktopBase ?? (remote ? `${origin}/computer-desktop/vnc.html` : null));

  return {
    tenantUrl: relayUrl,
    brainHttpUrl: brain,
    presenterHttpUrl: `${origin}/presenter`,
    harnessHttpUrl: harness,
    computerDesktopUrl: desktop,
    directoryHttpUrl: directory,
    kavelPublicHost: parseAsHttp(relayUrl)?.host ?? "127.0.0.1:3000",
    remoteTenant: remote,
    localHarness: isLocalHarnessUrl(harness),
    isolatedComputerHost: isolated?.host ?? null,
    usesIsolatedComputerPool: true,
  };
}

/**
 * Starts the local computer-use driver: only in the desktop program and only when the active
 * community's harness is local, or when the member chose the desk on this computer (`localDesk`),
 * whose harness is this computer's whatever the community's is. Any failure gives null.
 */
export async function trySpawnComputerUseDriver(options: { localDesk?: boolean } = {}): Promise<CuaStatus | null> {
  if (!isNativeShell()) return null;
  if (options.localDesk !== true && !resolveServiceConfig().localHarness) return null;
  try {
    return await invoke<CuaStatus>("cua_try_spawn");
  } catch {
    return null;
  }
}

export const PROBE_TIMEOUT_MS = 2_500;

/** Whether the URL answers a GET with a success status within 2,500 ms; any failure is false. */
export async function probeUrl(url: string): Promise<boolean> {
  try {
    const response = await withTimeLimit(PROBE_TIMEOUT_MS, (signal) => hostFetch(url, { method: "GET", signal }));
    return response.ok;
  } catch {
    return false;
  }
}

// The local desk's viewer answers on this port under "/api" too, a path the desktop program's URL
// policy lets the page reach on loopback (the viewer page's own path it refuses).
const LOCAL_DESK_PROBE_PATH = "/api";

/**
 * Whether the local desk's viewer runs. The plain browser asks for the viewer page itself. The
 * desktop program would refuse that path on loopback, so there the viewer's port is asked on a
 * path it allows, and any HTTP answer (404 included) means the viewer's server is up.
 */
export async function probeLocalDesk(desktopUrl: string): Promise<boolean> {
  if (!usesNativeTransport(desktopUrl)) return probeUrl(desktopUrl);
  let target: URL;
  try {
    target = new URL(desktopUrl);
  } catch {
    return false;
  }
  if (!isLoopbackHost(target.host)) return probeUrl(desktopUrl);
  const probe = `${target.origin}${LOCAL_DESK_PROBE_PATH}`;
  try {
    await withTimeLimit(PROBE_TIMEOUT_MS, (signal) => hostFetch(probe, { method: "GET", signal }));
    return true;
  } catch {
    return false;
  }
}

/** Where the computer desk runs: on this computer, or in the isolated-computer pool. */
export type ComputerDeskSource = "local" | "host-pool";

export const DEFAULT_COMPUTER_DESK_SOURCE: ComputerDeskSource = "host-pool";

export function normalizeComputerDeskSource(value: unknown): ComputerDeskSource {
  return value === "local" ? "local" : DEFAULT_COMPUTER_DESK_SOURCE;
}

export function isLocalComputerDesk(source: unknown): boolean {
  return source === "local";
}

export interface LocalComputerEndpoints {
  harnessUrl: string;
  desktopUrl: string;
}

/** The local desk's harness and viewer; the development server's proxied paths when `proxied`. */
export function localComputerEndpoints(proxied = false): LocalComputerEndpoints {
  return proxied
    ? { harnessUrl: "/harness", desktopUrl: "/computer-desktop/vnc.html" }
    : { harnessUrl: "http://127.0.0.1:8799", desktopUrl: "http://127.0.0.1:6080/vnc.html" };
}

/** A loopback URL on port 6080 (the local desktop viewer). */
export function isLocalNoVncUrl(url: string): boolean {
  const text = url.trim();
  if (text === "" || text.startsWith("/")) return false;
  const parsed = parseAsHttp(text);
  return parsed !== null && isLoopbackHost(parsed.hostname) && parsed.port === "6080";
}
