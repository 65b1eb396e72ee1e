// The brain screen's state: the visible transcript of the member in the community, the attached
// contact and the one query in flight. Every turn is stored as it happens, in the transcript of
// the community the question was asked in, so an answer that arrives after a community switch
// lands where it belongs and never on the new community's screen.
import { useCallback, useEffect, useRef, useState } from "react";
import { isDemoSeedEnabled } from "../../platform/featureFlags";
import { queryBrain } from "./brainClient";
import { demoBrainTranscript } from "./demoSeed";
import { appendBrainTurn, brainTranscriptKey, brainTurnOf, loadBrainTranscript, saveBrainTranscript, type BrainTurn } from "./transcript";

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
  turns: BrainTurn[];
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

function loadVisible(pubkey: string | null | undefined, host: string): BrainTurn[] {
  const turns = loadBrainTranscript(pubkey, host);
  if (turns.length > 0 || !isDemoSeedEnabled()) return turns;
  // A demo build starts an empty transcript with the seed, stored so that new turns follow it.
  const seeded = demoBrainTranscript();
  saveBrainTranscript(pubkey, host, seeded);
  return seeded;
}

interface Scope {
  pubkey: string;
  host: string;
}

const sameScope = (a: Scope, b: Scope) => a.pubkey === b.pubkey && a.host === b.host;

export function useBrainChat({ brainHttpUrl, role, pubkey, communityHost, contactId, onContactIdChange }: BrainChatInputs): BrainChat {
  const scope: Scope = { pubkey: (pubkey ?? "").trim().toLowerCase(), host: hostOf(communityHost) };
  const [view, setView] = useState(() => ({ scope, turns: loadVisible(pubkey, scope.host) }));
  if (!sameScope(view.scope, scope)) setView({ scope, turns: loadVisible(pubkey, scope.host) });
  const turns = sameScope(view.scope, scope) ? view.turns : [];

  const routed = onContactIdChange !== undefined;
  const [ownContact, setOwnContact] = useState(() => contactOf(contactId));
  const [followedContact, setFollowedContact] = useState(contactId);
  if (!routed && followedContact !== contactId) {
    setFollowedContact(contactId);
    setOwnContact(contactOf(contactId));
  }
  const attached = routed ? contactOf(contactId) : ownContact;

  const [inFlight, setInFlight] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // What an answer arriving later compares itself with: the screen as it is then.
  const current = useRef({ scope, mounted: false });
  useEffect(() => {
    current.current.scope = scope;
  });
  useEffect(() => {
    const now = current.current;
    now.mounted = true;
    return () => {
      now.mounted = false;
    };
  }, []);
  const busy = useRef(false);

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
      const asked: Scope = { pubkey: (pubkey ?? "").trim().toLowerCase(), host: hostOf(communityHost) };
      if (text === "" || busy.current || asked.host === "") return false;
      busy.current = true;
      // Without a key nothing can be stored: the turns of such a screen live in its memory only.
      const keyed = brainTranscriptKey(pubkey, asked.host) !== null;
      const append = (turn: BrainTurn, shown: boolean) => {
        if (keyed) {
          const next = appendBrainTurn(pubkey, asked.host, turn);
          if (shown) setView({ scope: asked, turns: next });
        } else if (shown) {
          setView((previous) => ({ scope: asked, turns: sameScope(previous.scope, asked) ? [...previous.turns, turn] : [turn] }));
        }
      };
      const stillHere = () => current.current.mounted && sameScope(current.current.scope, asked);
      append({ role: "user", text }, true);
      setError(null);
      setInFlight(true);
      queryBrain(brainHttpUrl, text, role, pubkey, { communityHost: asked.host, contactId: attached })
        .then((answer) => {
          const here = stillHere();
          if (here) {
            const crm = answer.crm;
            if (crm?.status === "attached" && typeof crm.contactId === "string" && crm.contactId.trim() !== "") changeContact(crm.contactId.trim());
            else if (crm?.status === "multiple") changeContact(null);
          }
          append(brainTurnOf(answer), here);
        })
        .catch((failure: unknown) => {
          if (!stillHere()) return;
          const message = failure instanceof Error ? failure.message : typeof failure === "string" ? failure : "";
          setError(message.trim() === "" ? "Query failed" : message);
        })
        .finally(() => {
          busy.current = false;
          setInFlight(false);
        });
      return true;
    },
    [brainHttpUrl, role, pubkey, communityHost, attached, changeContact],
  );

  const detachContact = useCallback(() => changeContact(null), [changeContact]);

  return { turns, contactId: attached, inFlight, error, send, detachContact };
}
