// The brain screen's state: the conversation of the member in the community (kept in the page's
// brain sessions, so a question out when the member leaves the view is answered there and shown on
// return), the attached contact, and the one query in flight per conversation. An answer that
// arrives after a community switch lands in the conversation it was asked in, never on the new
// community's screen.
import { useCallback, useState } from "react";
import { useTargetBinding } from "../../platform/targetBinding";
import { queryBrain } from "./brainClient";
import { answerBrainQuestion, beginBrainQuestion, brainScopeOf, failBrainQuestion, useBrainSession } from "./brainSessions";
import { brainTurnOf, type BrainTurn } from "./transcript";

export interface BrainChatInputs {
  brainHttpUrl: string;
  /** The member's effective application role. */
  role?: string | null;
  pubkey?: string | null;
  /** The active community's public host. */
  communityHost?: string | null;
  /** The contact of the route. */
  contactId?: string | null;
  /** Given by the shell: the attached contact then lives in the route. */
  onContactIdChange?: (contactId: string | null) => void;
}

export interface BrainChat {
  turns: readonly BrainTurn[];
  contactId: string | null;
  inFlight: boolean;
  error: string | null;
  /** Asks the brain; false when nothing was sent (blank question, a query in flight, no community). */
  send(text: string): boolean;
  detachContact(): void;
}

const hostOf = (host: string | null | undefined) => (host ?? "").trim().toLowerCase();
const contactOf = (contact: string | null | undefined) => {
  const id = (contact ?? "").trim();
  return id === "" ? null : id;
};

export function useBrainChat({ brainHttpUrl, role, pubkey, communityHost, contactId, onContactIdChange }: BrainChatInputs): BrainChat {
  const scope = brainScopeOf(pubkey, communityHost);
  const session = useBrainSession(scope);

  const routed = onContactIdChange !== undefined;
  const [ownContact, setOwnContact] = useState(() => contactOf(contactId));
  const [followedContact, setFollowedContact] = useState(contactId);
  if (!routed && followedContact !== contactId) {
    setFollowedContact(contactId);
    setOwnContact(contactOf(contactId));
  }
  const attached = routed ? contactOf(contactId) : ownContact;

  // The screen of this conversation: an answer moves the contact only while it is still shown.
  const shown = useTargetBinding(`${scope.host}\n${scope.pubkey}`);

  const changeContact = useCallback(
    (next: string | null) => {
      if (onContactIdChange) onContactIdChange(next);
      else setOwnContact(next);
    },
    [onContactIdChange],
  );

  const send = useCallback(
    (input: string) => {
      const text = input.trim();
      const host = hostOf(communityHost);
      const asked = brainScopeOf(pubkey, communityHost);
      if (text === "" || host === "" || !beginBrainQuestion(asked, text)) return false;
      const here = shown.bind();
      queryBrain(brainHttpUrl, text, role, pubkey, { communityHost: host, contactId: attached }).then(
        (answer) => {
          if (here()) {
            const crm = answer.crm;
            if (crm?.status === "attached" && typeof crm.contactId === "string" && crm.contactId.trim() !== "") changeContact(crm.contactId.trim());
            else if (crm?.status === "multiple") changeContact(null);
          }
          answerBrainQuestion(asked, brainTurnOf(answer));
        },
        (failure: unknown) => {
          const message = failure instanceof Error ? failure.message : typeof failure === "string" ? failure : "";
          failBrainQuestion(asked, message.trim() === "" ? "Query failed" : message);
        },
      );
      return true;
    },
    [brainHttpUrl, role, pubkey, communityHost, attached, changeContact, shown],
  );

  const detachContact = useCallback(() => changeContact(null), [changeContact]);

  return { turns: session.turns, contactId: attached, inFlight: session.pending !== null, error: session.error, send, detachContact };
}
