// Inviting someone new from the new-message screen: name, e-mail and role, an invite made by the
// community's directory, then its code and join link to pass on.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { createInvite, directoryContextFor, inviteJoinUrl, membershipErrorMessage } from "./client";
import { CopyButton } from "./panels/CopyButton";
import { DEFAULT_INVITE_ROLE, INVITE_ROLE_OPTIONS } from "../shell/roster";
import { Button } from "../platform/ui/Button";
import { useServiceConfig } from "../shell/communitySwitch/hooks";
import { Field, FIELD_CLASS } from "../shell/FormField";
import { ModalFrame } from "../shell/dialogs/ModalFrame";

export interface InviteNewUserDialogProps {
  open: boolean;
  onClose: () => void;
  ownKey: string | null | undefined;
  initialEmail?: string;
}

export function InviteNewUserDialog({ open, ...rest }: InviteNewUserDialogProps) {
  // Mounted afresh on each opening, so every field starts over.
  return open ? <InviteNewUserForm {...rest} /> : null;
}

const ignoreCopyFailure = () => undefined;

function InviteNewUserForm({ onClose, ownKey, initialEmail = "" }: Omit<InviteNewUserDialogProps, "open">) {
  const queryClient = useQueryClient();
  const config = useServiceConfig();
  const [firstName, setFirstName] = useState("");
  const [lastName, setLastName] = useState("");
  const [email, setEmail] = useState(initialEmail);
  const [role, setRole] = useState(DEFAULT_INVITE_ROLE);
  const [pending, setPending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sent, setSent] = useState<{ code: string; email: string } | null>(null);

  const ready = [firstName, lastName, email].every((text) => text.trim() !== "") && !pending;
  const submit = async () => {
    if (!ready) return;
    setPending(true);
    setError(null);
    const address = email.trim();
    try {
      // The names are asked for the member's own sake; the directory takes only address and role.
      const answer = await createInvite(directoryContextFor(ownKey, config?.tenantUrl), { email: address, appRole: role });
      for (const name of ["directory-invites", "directory-roster"]) void queryClient.invalidateQueries({ queryKey: [name] });
      setSent({ code: answer.code, email: address });
    } catch (failure) {
      setError(membershipErrorMessage(failure));
    } finally {
      setPending(false);
    }
  };

  if (sent) {
    const communityHost = config?.kavelPublicHost ?? directoryContextFor(ownKey).communityHost;
    return (
      <ModalFrame testId="invite-new-user-modal" title="Invite new user" onClose={onClose}>
        <div data-testid="invite-new-user-sent" className="space-y-1">
          <p className="text-sm font-medium">Invite sent</p>
          <p className="text-sm text-muted-foreground">{`Email delivered to ${sent.email}. They can also use the code or link below if needed.`}</p>
        </div>
        <code data-testid="invite-new-user-code" className="block rounded bg-muted px-3 py-2 font-mono text-sm">
          {sent.code}
        </code>
        <div className="flex flex-wrap justify-end gap-2">
          <CopyButton text={sent.code} label="Copy code" testId="invite-new-user-copy-code" onError={ignoreCopyFailure} />
          <CopyButton text={inviteJoinUrl(communityHost, sent.code)} label="Copy link" testId="invite-new-user-copy-link" onError={ignoreCopyFailure} />
          <Button size="sm" data-testid="invite-new-user-done" onClick={onClose}>
            Done
          </Button>
        </div>
      </ModalFrame>
    );
  }

  const focusEmail = initialEmail.trim() !== "";
  return (
    <ModalFrame testId="invite-new-user-modal" title="Invite new user" description="Send an invite code to join this community on desktop." onClose={onClose}>
      <form
        className="space-y-3"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <div className="grid grid-cols-2 gap-3">
          <Field label="First name" htmlFor="invite-new-user-first-name">
            <input
              id="invite-new-user-first-name"
              data-testid="invite-new-user-first-name"
              className={FIELD_CLASS}
              autoFocus={!focusEmail}
              value={firstName}
              onChange={(event) => setFirstName(event.target.value)}
            />
          </Field>
          <Field label="Last name" htmlFor="invite-new-user-last-name">
            <input
              id="invite-new-user-last-name"
              data-testid="invite-new-user-last-name"
              className={FIELD_CLASS}
              value={lastName}
              onChange={(event) => setLastName(event.target.value)}
            />
          </Field>
        </div>
        <Field label="Email" htmlFor="invite-new-user-email">
          <input
            id="invite-new-user-email"
            data-testid="invite-new-user-email"
            type="email"
            className={FIELD_CLASS}
            placeholder="name@company.com"
            autoFocus={focusEmail}
            value={email}
            onChange={(event) => setEmail(event.target.value)}
          />
        </Field>
        <Field label="Role" htmlFor="invite-new-user-role">
          <select
            id="invite-new-user-role"
            data-testid="invite-new-user-role"
            className={FIELD_CLASS}
            value={role}
            onChange={(event) => setRole(event.target.value)}
          >
            {INVITE_ROLE_OPTIONS.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
        </Field>
        {error ? (
          <p data-testid="invite-new-user-error" role="alert" className="text-sm text-destructive">
            {error}
          </p>
        ) : null}
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" data-testid="invite-new-user-submit" disabled={!ready}>
            {pending ? "Sending…" : "Send invite"}
          </Button>
        </div>
      </form>
    </ModalFrame>
  );
}
