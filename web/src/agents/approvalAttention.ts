// What a pending approval means for the rest of the shell: its bot needs the member, and its desk
// is held with the approval's summary as the reason the bot waits.
import type { Approval } from "./presenterTypes";

const NONE: readonly string[] = Object.freeze([]);

/** The bots that need the member's attention because of the approval: its bot, or none. */
export function approvalAttentionBotIds(approval: Approval | null | undefined): readonly string[] {
  return approval ? [approval.botId] : NONE;
}

/**
 * The computer control the notifications read, with the approval's bot held and its summary as
 * the reason it waits; the control as it is without an approval.
 */
export function computerControlWithApproval(
  control: Readonly<Record<string, unknown>> | null | undefined,
  approval: Approval | null | undefined,
): Readonly<Record<string, unknown>> {
  const base = control ?? {};
  if (!approval) return base;
  const own = base[approval.botId];
  const entry = typeof own === "object" && own !== null && !Array.isArray(own) ? own : {};
  return { ...base, [approval.botId]: { ...entry, held: true, helpReason: approval.summary } };
}
