// Which relay the phone and the browser meet on: the one the community's relay information
// document (NIP-11) names as `pairing_relay_url`, else the community relay's "/pair" path.

export type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

const DEFAULT_PAIR_RELAY = "wss://127.0.0.1:3000/pair";

/** Where the relay information document of a relay URL is served (http or https). */
export function relayInfoUrl(relayUrl: string): string {
  let text = relayUrl.trim();
  if (text.endsWith("/")) text = text.slice(0, -1);
  if (/^wss:\/\//i.test(text)) return `https://${text.slice(6)}`;
  if (/^ws:\/\//i.test(text)) return `http://${text.slice(5)}`;
  if (/^https?:\/\//i.test(text)) return text;
  return `https://${text}`;
}

/** The community relay with the path "/pair" (no query or fragment). */
export function pairRelayFallback(relayUrl: string): string {
  const text = relayUrl.trim();
  try {
    const url = new URL(text);
    url.pathname = "/pair";
    url.search = "";
    url.hash = "";
    return url.toString();
  } catch {
    let rest = text.endsWith("/") ? text.slice(0, -1) : text;
    if (rest.toLowerCase().endsWith("/pair")) rest = rest.slice(0, -"/pair".length);
    return rest === "" ? DEFAULT_PAIR_RELAY : `${rest}/pair`;
  }
}

function asRelayUrl(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const text = value.trim();
  try {
    const { protocol } = new URL(text);
    return protocol === "ws:" || protocol === "wss:" ? text : null;
  } catch {
    return null;
  }
}

/** The pairing relay of a community relay URL; any failure to learn one gives the fallback. */
export async function discoverPairingRelay(relayUrl: string, fetchImpl: FetchLike = (input, init) => fetch(input, init)): Promise<string> {
  try {
    const response = await fetchImpl(relayInfoUrl(relayUrl), { headers: { Accept: "application/nostr+json" } });
    const doc: unknown = JSON.parse(await response.text());
    if (doc && typeof doc === "object") {
      const named = asRelayUrl((doc as Record<string, unknown>).pairing_relay_url);
      if (named) return named;
    }
  } catch {
    // no document, not JSON, no network: the community relay's pairing path
  }
  return pairRelayFallback(relayUrl);
}
