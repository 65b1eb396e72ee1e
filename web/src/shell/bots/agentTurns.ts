// Relay messages in the form the agent conversation views show: one turn per message, the member's
// own as "user", everyone else's as "bot".
import type { AgentTurn, MemberLabeler } from "../../chat/chatRows";
import type { RelayMessage } from "../../chat/events";
import { buildChatRowsWithEdits } from "../conversation/edits";

/** Without a labeller: "you" for the own key, "message" for everyone else. */
function plainLabeller(ownKey: string | null | undefined): MemberLabeler {
  const own = (ownKey ?? "").trim().toLowerCase();
  return (key) => (own !== "" && key.trim().toLowerCase() === own ? "you" : "message");
}

/** Milliseconds of a relay time (a value below 10^12 is seconds); 0 without one. */
function turnTime(createdAt: unknown): number {
  if (typeof createdAt !== "number" || !Number.isFinite(createdAt) || createdAt <= 0) return 0;
  return createdAt < 1e12 ? createdAt * 1000 : createdAt;
}

export function agentTurnsFromMessages(
  messages: readonly RelayMessage[],
  ownKey: string | null | undefined,
  labeller?: MemberLabeler,
): AgentTurn[] {
  const own = (ownKey ?? "").trim();
  const rows = buildChatRowsWithEdits(messages, own, labeller ?? plainLabeller(own));
  return rows.map((row, i) => {
    const turn: AgentTurn = {
      id: row.id,
      role: row.align === "self" ? "user" : "bot",
      kind: "text",
      text: row.text,
      at: turnTime(messages[i]?.createdAt),
      roomEventId: row.id,
    };
    if (row.replyTo) turn.replyTo = row.replyTo;
    if (row.reactions) turn.reactions = row.reactions;
    if (row.attachments) turn.attachments = row.attachments;
    if (row.authorId) turn.authorId = row.authorId;
    return turn;
  });
}
