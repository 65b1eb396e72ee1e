// Which URL the chat socket of a community opens, which URL its login names, and the socket itself.
// Relays on an internal host ("relay", "*.internal") are reached through the build's public relay
// URL and log in under the build's auth relay URL; every other relay, loopback included, is used as
// it is written.

import { ShellWebSocket, type EarlyLogin } from "../platform/shellWebSocket";
import { isNativeShell } from "../platform/bridge";
import { DEFAULT_LOCAL_RELAY_URL, buildVariable } from "../platform/buildConfig";
import { httpOriginOf, isInternalRelayHost, normalizeTenantUrl } from "../platform/serviceConfig";

export { isInternalRelayHost };

/** A ws or wss URL: ws and wss kept, http(s) becomes ws(s), anything else gets "ws://". */
export const normalizeRelayUrl = normalizeTenantUrl;

const FALLBACK_RELAY_HOST = "127.0.0.1:3000";
const FALLBACK_RELAY_ORIGIN = "http://127.0.0.1:3000";

function parse(url: string): URL | undefined {
  try {
    return new URL(url);
  } catch {
    return undefined;
  }
}

function hasInternalHost(url: string): boolean {
  const host = parse(url)?.hostname;
  return host !== undefined && isInternalRelayHost(host);
}

/** The URL the chat socket opens for a community's relay URL. */
export function resolveRelayUrl(url: string): string {
  const normalized = normalizeRelayUrl(url);
  const publicUrl = buildVariable("VITE_TENANT_URL");
  if (publicUrl !== undefined && hasInternalHost(normalized)) return normalizeRelayUrl(publicUrl);
  return normalized;
}

/** The URL the relay login names in its "relay" tag (and the settings show as the login host). */
export function resolveAuthRelayUrl(url: string): string {
  const normalized = normalizeRelayUrl(url);
  if (!hasInternalHost(normalized)) return normalized;
  const configured = buildVariable("VITE_KAVEL_AUTH_RELAY_URL") ?? buildVariable("VITE_PUBLIC_TENANT_URL");
  return configured === undefined ? DEFAULT_LOCAL_RELAY_URL : normalizeRelayUrl(configured);
}

/** Host and port of the auth relay URL; "127.0.0.1:3000" when it does not parse. */
export function relayHostOf(url: string): string {
  return parse(resolveAuthRelayUrl(url))?.host || FALLBACK_RELAY_HOST;
}

/** The http or https origin of the auth relay URL; "http://127.0.0.1:3000" when it does not parse. */
export function relayHttpOrigin(url: string): string {
  const origin = httpOriginOf(resolveAuthRelayUrl(url));
  return parse(origin)?.origin === origin ? origin : FALLBACK_RELAY_ORIGIN;
}

/** The part of a WebSocket the relay client uses; both socket kinds offer it. */
export interface RelaySocket {
  readonly readyState: number;
  readonly CONNECTING: number;
  readonly OPEN: number;
  onopen: (() => void) | null;
  onmessage: ((event: { data: string }) => void) | null;
  onerror: (() => void) | null;
  onclose: (() => void) | null;
  send(text: string): void;
  close(): void;
  /** The desktop socket: a login the document's boot script already made for this challenge. */
  takeLogin?(challenge: string): EarlyLogin | null;
}

/**
 * Opens the chat socket: in the desktop program the one chat connection it carries for the page,
 * elsewhere the browser's own WebSocket. `loginRelayUrl` is the relay URL its login will name.
 */
export function openRelaySocket(url: string, loginRelayUrl?: string): RelaySocket {
  if (isNativeShell()) return new ShellWebSocket(url, loginRelayUrl);
  // The browser calls the handlers with an event argument the relay client does not read, and a
  // relay message's data is text (a binary frame's Blob is dropped by the client): the socket
  // serves as a RelaySocket as it is.
  return new WebSocket(url) as unknown as RelaySocket;
}
