// The four pairing operations the panel uses, whichever side runs the session: the desktop
// program's native pairing session (start_pairing, confirm_pairing_sas, cancel_pairing and its four
// events), or the page's own client in a plain browser.
import { getPublicKey } from "nostr-tools/pure";
import { nsecEncode } from "nostr-tools/nip19";
import { invoke, isNativeShell, listen, type UnlistenFn } from "../platform/bridge";
import { loadBrowserIdentity } from "../platform/identity";
import { httpOriginOf, resolveServiceConfig } from "../platform/serviceConfig";
import { pairingClient } from "./browserClient";
import { hexInput } from "./derivations";

export interface PairingListeners {
  onSas?: (sas: string) => void;
  onComplete?: () => void;
  onAborted?: (reason: string) => void;
  onError?: (message: string) => void;
}

export const NO_IDENTITY_TEXT = "No desktop identity is available to pair.";

/**
 * The credentials the phone takes over, as JSON text: the community's HTTP origin (twice, as the
 * phone expects), the identity's public key and its secret key in NIP-19 form.
 */
export function credentialsPayload(secretKeyHex: string, relayUrl: string): string {
  let secret: Uint8Array;
  try {
    secret = hexInput(secretKeyHex);
    if (secret.length !== 32) throw new Error();
  } catch {
    // The reader's own text would quote the stored secret.
    throw new Error(NO_IDENTITY_TEXT);
  }
  try {
    const origin = httpOriginOf(relayUrl);
    return JSON.stringify({ relayUrl: origin, hostOrigin: origin, pubkey: getPublicKey(secret), nsec: nsecEncode(secret) });
  } catch {
    throw new Error(NO_IDENTITY_TEXT);
  } finally {
    secret.fill(0);
  }
}

/** Starts a pairing session for the active community; resolves with the pairing link. */
export async function startPhonePairing(): Promise<string> {
  const { tenantUrl } = resolveServiceConfig();
  if (isNativeShell()) return invoke<string>("start_pairing", { tenantUrl });
  const pair = await loadBrowserIdentity();
  if (!pair) throw new Error(NO_IDENTITY_TEXT);
  return pairingClient.start(tenantUrl, credentialsPayload(pair.secretKey, tenantUrl));
}

/** Confirms that the codes match; resolves once the confirmation and the credentials are on their way. */
export async function confirmPhonePairing(): Promise<void> {
  if (isNativeShell()) {
    await invoke("confirm_pairing_sas");
    return;
  }
  pairingClient.confirmSas();
}

export async function cancelPhonePairing(): Promise<void> {
  if (isNativeShell()) {
    await invoke("cancel_pairing");
    return;
  }
  pairingClient.cancel();
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const field = (payload: unknown, name: string): string =>
  payload && typeof payload === "object" ? text((payload as Record<string, unknown>)[name]) : "";

/**
 * Attaches the handlers to the pairing events. In the desktop program all four events get a
 * listener, one after the other, before this resolves, so a start that follows misses nothing.
 * Resolves with the removal of everything it added.
 */
export async function listenPairingEvents(listeners: PairingListeners): Promise<() => void> {
  if (!isNativeShell()) {
    const removals: (() => void)[] = [];
    const { onSas, onComplete, onAborted, onError } = listeners;
    if (onSas) removals.push(pairingClient.on("pairing-sas-received", (p) => onSas(p.sas)));
    if (onComplete) removals.push(pairingClient.on("pairing-complete", () => onComplete()));
    if (onAborted) removals.push(pairingClient.on("pairing-aborted", (p) => onAborted(p.reason)));
    if (onError) removals.push(pairingClient.on("pairing-error", (p) => onError(p.message)));
    return () => removals.forEach((remove) => remove());
  }
  const registrations: [string, (payload: unknown) => void][] = [
    ["pairing-sas-received", (p) => listeners.onSas?.(field(p, "sas"))],
    ["pairing-complete", () => listeners.onComplete?.()],
    ["pairing-aborted", (p) => listeners.onAborted?.(field(p, "reason"))],
    ["pairing-error", (p) => listeners.onError?.(field(p, "message"))],
  ];
  const removals: UnlistenFn[] = [];
  try {
    for (const [event, handler] of registrations) removals.push(await listen(event, (e) => handler(e.payload)));
  } catch (failure) {
    removals.forEach((remove) => remove());
    throw failure;
  }
  return () => removals.forEach((remove) => remove());
}
