// The pairing link the phone scans: "nostrpair://" + the session's public key + "?secret=" + the
// session secret, one "&relay=" per relay, and "&v=1". Reading links that were scanned or pasted
// (quotes, line breaks, app links around them) and writing the browser client's own.

export const PAIRING_SCHEME = "nostrpair://";

/** The longest pairing link accepted. */
export const MAX_PAIRING_URI_LENGTH = 2048;

export interface ParsedPairingUri {
  sourcePubkey: string;
  sessionSecret: string;
  relays: string[];
  version: 1;
}

const HEX64 = /^[0-9a-f]{64}$/;
const ALL_ZEROS = /^0+$/;
const APP_LINK = /^(?:tavrin:\/\/pair\?uri=|kavel:\/\/pair\/)(.+)$/i;

/** The candidate link text of a value that may hold a pairing link in some wrapping. */
export function normalizePairingInput(value: unknown): string {
  let text = (value === undefined || value === null ? "" : String(value)).trim();
  if (text.length >= 2 && ((text.startsWith('"') && text.endsWith('"')) || (text.startsWith("'") && text.endsWith("'")))) {
    text = text.slice(1, -1).trim();
  }
  text = text.replace(/\s+/g, "");
  const at = text.toLowerCase().indexOf(PAIRING_SCHEME);
  if (at > 0) text = text.slice(at);
  const app = APP_LINK.exec(text);
  if (app) {
    const rest = app[1] as string;
    try {
      text = decodeURIComponent(rest);
    } catch {
      text = rest;
    }
  }
  if (text.toLowerCase().startsWith(PAIRING_SCHEME)) text = PAIRING_SCHEME + text.slice(PAIRING_SCHEME.length);
  return text;
}

function isRelayUrl(text: string): boolean {
  try {
    const { protocol } = new URL(text);
    return protocol === "ws:" || protocol === "wss:";
  } catch {
    return false;
  }
}

/** The parts of a pairing link, or null when any part is missing or malformed. */
export function parsePairingUri(value: unknown): ParsedPairingUri | null {
  const text = normalizePairingInput(value);
  if (!text.startsWith(PAIRING_SCHEME) || text.length > MAX_PAIRING_URI_LENGTH) return null;
  const rest = text.slice(PAIRING_SCHEME.length);
  const question = rest.indexOf("?");
  if (question < 0) return null;
  const sourcePubkey = rest.slice(0, question);
  if (!HEX64.test(sourcePubkey)) return null;
  const query = rest.slice(question + 1).split("?")[0] as string;
  const params = new URLSearchParams(query);
  const sessionSecret = params.get("secret");
  if (sessionSecret === null || !HEX64.test(sessionSecret) || ALL_ZEROS.test(sessionSecret)) return null;
  const relays = params.getAll("relay");
  if (relays.length === 0 || !relays.every(isRelayUrl)) return null;
  const version = params.get("v");
  if (version !== null && version !== "1") return null;
  return { sourcePubkey, sessionSecret, relays, version: 1 };
}

export function isValidPairingUri(value: unknown): boolean {
  return parsePairingUri(value) !== null;
}

/**
 * A relay URL as a link parameter: URI-component encoding with "!", "'", "(", ")" and "*" encoded
 * as well, in upper-case hex.
 */
export function encodeRelayParam(url: string): string {
  return encodeURIComponent(url).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
}

/** The browser client's pairing link for one relay. */
export function buildPairingUri(publicKeyHex: string, sessionSecretHex: string, relayUrl: string): string {
  return `${PAIRING_SCHEME}${publicKeyHex}?secret=${sessionSecretHex}&relay=${encodeRelayParam(relayUrl)}&v=1`;
}
