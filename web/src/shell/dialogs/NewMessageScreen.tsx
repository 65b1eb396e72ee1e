// The new-message screen: a teammate of the roster picked in "To:", a first message, and Send,
// which the shell turns into the direct channel with that message in it. Admins and builders may
// invite someone who is not in the roster yet, with the invite form the shell hands in.
import { useMemo, useState, type ComponentType } from "react";
import { UserPlus } from "lucide-react";
import { filterPeopleOptions, rosterPeopleOptions, type PersonOption, type UserProfileMap } from "../memberPicker";
import { Button } from "../../platform/ui/Button";
import type { RosterMember } from "../../chat/memberLabels";
import { inviteEntryText, isEmailAddress, messageRecipient, offersInvite } from "./newConversation";
import { LEAD_ENTRY_CLASS, SuggestionList, ToField } from "./SuggestionList";

/** What the invite form is given: it opens with the typed address and makes the invite with the key. */
export interface InviteDialogProps {
  open: boolean;
  onClose: () => void;
  ownKey: string | null | undefined;
  initialEmail?: string;
}

export interface NewMessageScreenProps {
  /**
   * Opens the direct channel with the person of this entry id and sends the message there; Send
   * waits ("Sending…") until it is done.
   */
  onOpenThread: (entryId: string, firstMessage: string) => Promise<unknown> | void;
  rosterMembers: readonly RosterMember[];
  ownKey: string | null | undefined;
  userProfiles: UserProfileMap;
  /** The member's role; the invite entry is for admins and builders. */
  memberRole: string | null | undefined;
  /** The key invites are made with; without one the invite entry does nothing. */
  inviteKey: string | null | undefined;
  /** The invite form (the community's directory makes invites); without one the invite entry does nothing. */
  inviteDialog?: ComponentType<InviteDialogProps>;
}

export function NewMessageScreen({ onOpenThread, rosterMembers, ownKey, userProfiles, memberRole, inviteKey, inviteDialog: InviteDialog }: NewMessageScreenProps) {
  const [to, setTo] = useState("");
  const [chosen, setChosen] = useState<PersonOption | null>(null);
  const [message, setMessage] = useState("");
  const [inviting, setInviting] = useState<{ email: string } | null>(null);
  // One press opens the channel once: a second click while it opens sends nothing more.
  const [sending, setSending] = useState(false);

  const people = useMemo(() => rosterPeopleOptions(rosterMembers, ownKey, userProfiles), [rosterMembers, ownKey, userProfiles]);
  const suggestions = useMemo(() => (chosen ? [] : filterPeopleOptions(people, to)), [chosen, people, to]);
  const recipient = messageRecipient(chosen, suggestions, message);
  const invite = offersInvite({ role: memberRole, chosen: chosen !== null, suggestions, text: to });
  const canInvite = (inviteKey ?? "").trim() !== "" && InviteDialog !== undefined;
  const send = () => {
    if (!recipient || sending) return;
    setSending(true);
    void Promise.resolve(onOpenThread(recipient.id, message.trim())).finally(() => setSending(false));
  };

  return (
    <div data-testid="new-message-screen" className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto p-6">
      <h1 className="text-lg font-semibold">New message</h1>
      <div className="space-y-2">
        <ToField
          testId="new-dm-to"
          placeholder="Pick a teammate…"
          value={to}
          onChange={(text) => {
            setTo(text);
            setChosen(null);
          }}
        />
        <SuggestionList
          testIdPrefix="new-dm-suggest-"
          suggestions={suggestions}
          onChoose={(suggestion) => {
            const person = people.find((option) => option.id === suggestion.id) ?? null;
            setChosen(person);
            setTo(suggestion.label);
          }}
          lead={
            invite ? (
              <button
                type="button"
                data-testid="new-dm-invite"
                disabled={!canInvite}
                className={LEAD_ENTRY_CLASS}
                onClick={() => setInviting({ email: isEmailAddress(to) ? to.trim() : "" })}
              >
                <UserPlus className="h-4 w-4" aria-hidden="true" />
                {inviteEntryText(to)}
              </button>
            ) : null
          }
        />
      </div>
      <textarea
        data-testid="new-dm-message"
        aria-label="Message"
        placeholder="Write a message…"
        rows={4}
        className="w-full rounded-md border border-border bg-background px-3 py-2 text-sm text-foreground outline-hidden focus-visible:ring-2 focus-visible:ring-ring"
        value={message}
        onChange={(event) => setMessage(event.target.value)}
      />
      <div className="flex justify-end">
        <Button data-testid="new-dm-send" disabled={recipient === null || sending} onClick={send}>
          {sending ? "Sending…" : "Send"}
        </Button>
      </div>
      {InviteDialog ? <InviteDialog open={inviting !== null} onClose={() => setInviting(null)} ownKey={inviteKey} initialEmail={inviting?.email ?? ""} /> : null}
    </div>
  );
}
