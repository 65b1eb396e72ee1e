// Which phone call the page shows: the first call of the directory's answer, while it rings for
// this member.
import type { IncomingCall, RingCentralIncoming } from "../../directory/client";

export const RINGCENTRAL_PLUGIN_ID = "ringcentral";
export const INCOMING_POLL_MS = 4_000;

export interface IncomingCallEvent extends IncomingCall {
  kind: "inbound_call";
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

/** The answer's first call as an event, when the answer has a phone system. */
export function incomingCallEvent(answer: Partial<RingCentralIncoming> | null | undefined): IncomingCallEvent | null {
  if (!answer?.phoneSystem) return null;
  const call = Array.isArray(answer.calls) ? (answer.calls[0] as Partial<IncomingCall> | undefined) : undefined;
  if (call === undefined || call === null || typeof call !== "object") return null;
  return { kind: "inbound_call", id: text(call.id), userPubkey: text(call.userPubkey), from: text(call.from), status: text(call.status) };
}

/** A call shows while it rings and is addressed to the member's key (trimmed, any case). */
export function isRingingForMember(event: IncomingCallEvent | null, memberKey: string | null | undefined): event is IncomingCallEvent {
  const key = (memberKey ?? "").trim().toLowerCase();
  if (event === null || key === "") return false;
  return event.kind === "inbound_call" && event.status === "ringing" && event.userPubkey.trim().toLowerCase() === key;
}
