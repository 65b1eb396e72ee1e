// Relay messages in the form the agent conversation views show: one turn per message, the member's
// own as "user", the agent's (signed by one of its keys) as "bot", and anyone else's as "member",
// with that member's own label: a message is drawn as the agent's only when the agent's key signed it.
import type { AgentTurn, MemberLabeler } from "../../chat/chatRows";
import type { RelayMessage } from "../../chat/events";
import { buildChatRowsWithEdits } from "../../chat/edits";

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

/** The turns of the messages; `agentKeys` are the keys the agent signs with (any case). */
export function agentTurnsFromMessages(
  messages: readonly RelayMessage[],
  ownKey: string | null | undefined,
  agentKeys: readonly string[],
  labeller?: MemberLabeler,
): AgentTurn[] {
  const own = (ownKey ?? "").trim();
  const agents = new Set(agentKeys.map((key) => key.trim().toLowerCase()).filter((key) => key !== ""));
  const rows = buildChatRowsWithEdits(messages, own, labeller ?? plainLabeller(own));
  return rows.map((row, i) => {
    const author = (row.authorId ?? messages[i]?.pubkey ?? "").trim().toLowerCase();
    const role = row.align === "self" ? "user" : agents.has(author) ? "bot" : "member";
    const turn: AgentTurn = {
      id: row.id,
      role,
      kind: "text",
      text: row.text,
      at: turnTime(messages[i]?.createdAt),
      roomEventId: row.id,
    };
    if (role === "member") turn.authorLabel = row.authorLabel;
    if (row.replyTo) turn.replyTo = row.replyTo;
    if (row.reactions) turn.reactions = row.reactions;
    if (row.attachments) turn.attachments = row.attachments;
    if (row.authorId) turn.authorId = row.authorId;
    return turn;
  });
}
