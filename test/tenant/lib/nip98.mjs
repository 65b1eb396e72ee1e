// HTTP authorisations signed as Nostr events: "Authorization: Nostr <base64 of the event JSON>".
// The media server's kind 24242 and the directory's kind 27235 (NIP-98) share the reading.
import { createHash } from 'node:crypto';
import { eventProblem, tagValue } from './filters.mjs';

/** The event of a "Nostr <base64>" header checked for shape, id and signature: {event} or {problem}. */
export function readNostrAuthorization(header) {
  if (!header) return { problem: 'missing Authorization header' };
  const m = /^Nostr\s+(\S+)$/.exec(header);
  if (!m) return { problem: 'Authorization is not "Nostr <base64 event>"' };
  let event;
  try {
    event = JSON.parse(Buffer.from(m[1], 'base64').toString('utf8'));
  } catch {
    return { problem: 'Authorization does not hold a JSON event' };
  }
  const problem = eventProblem(event);
  if (problem) return { problem: `authorization event: ${problem}` };
  return { event };
}

export const NIP98_KIND = 27235;

/**
 * The verdict on a request's NIP-98 authorisation, or null when it sends no Authorization header:
 * {valid, problem (null when valid), pubkey (the signer, when the event could be read)}. The event
 * must be kind 27235, signed, made within `windowSeconds` of `receivedAt` (ms), with "u" the URL
 * as received, "method" the request's method, "payload" the SHA-256 of a non-empty body (and of
 * the empty body when an empty request names one), and its key the `claimedKey` when one is given.
 */
export function nip98Verdict({ authorization, url, method, body, claimedKey, receivedAt = Date.now(), windowSeconds = 60 }) {
  if (authorization === undefined) return null;
  const read = readNostrAuthorization(authorization);
  if (read.problem) return { valid: false, problem: read.problem, pubkey: null };
  const { event } = read;
  const refuse = (problem) => ({ valid: false, problem, pubkey: event.pubkey });
  if (event.kind !== NIP98_KIND) return refuse(`authorization event is kind ${event.kind}, not ${NIP98_KIND}`);
  const skew = Math.abs(Math.floor(receivedAt / 1000) - event.created_at);
  if (skew > windowSeconds) return refuse(`authorization event is ${skew} s away from now (at most ${windowSeconds})`);
  const u = tagValue(event, 'u');
  if (u !== url) return refuse(`authorization "u" ${JSON.stringify(u ?? null)} is not the URL received ${JSON.stringify(url)}`);
  const signedMethod = tagValue(event, 'method');
  if (signedMethod !== method) return refuse(`authorization "method" ${JSON.stringify(signedMethod ?? null)} is not ${method}`);
  const payload = tagValue(event, 'payload');
  const bytes = body ?? Buffer.alloc(0);
  if (bytes.length > 0 || payload !== undefined) {
    const hash = createHash('sha256').update(bytes).digest('hex');
    if (payload !== hash) return refuse(`authorization "payload" ${JSON.stringify(payload ?? null)} is not the body's SHA-256 ${hash}`);
  }
  if (claimedKey !== undefined && claimedKey !== event.pubkey) {
    return refuse(`authorization is signed by ${event.pubkey}, not by X-Platform-Pubkey ${claimedKey}`);
  }
  return { valid: true, problem: null, pubkey: event.pubkey };
}
