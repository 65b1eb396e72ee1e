// The Invites panel's groups for those who manage the community: pending invites and the form
// that sends one, with the latest code to pass on.
import { useState } from "react";
import { Button } from "../../platform/ui/Button";
import { inviteJoinUrl, type Invite } from "../client";
import { DEFAULT_INVITE_ROLE, INVITE_ROLE_OPTIONS } from "../../shell/roster";
import { SettingsRow, SettingsSection, SettingsSelect, SettingsTextInput } from "../settings";
import { CopyButton } from "./CopyButton";

const expiryDate = (text: string) => {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? text : date.toLocaleDateString();
};

export function PendingInvitesGroup({
  invites,
  loading,
  isRevoking,
  onRevoke,
}: {
  invites: readonly Invite[];
  loading: boolean;
  isRevoking: (id: string) => boolean;
  onRevoke: (invite: Invite) => void;
}) {
  return (
    <SettingsSection title="Pending invites">
      {loading ? <SettingsRow label="Loading invites…" /> : null}
      {!loading && invites.length === 0 ? <SettingsRow label="No pending invites" /> : null}
      {invites.map((invite) => (
        <SettingsRow key={invite.id} label={invite.email} description={`${invite.appRole} · ${invite.code} · expires ${expiryDate(invite.expiresAt)}`}>
          <Button size="sm" variant="outline" data-testid={`settings-revoke-invite-${invite.id}`} disabled={isRevoking(invite.id)} onClick={() => onRevoke(invite)}>
            {isRevoking(invite.id) ? "Revoking…" : "Revoke"}
          </Button>
        </SettingsRow>
      ))}
    </SettingsSection>
  );
}

export interface SentInvite {
  code: string;
  email: string;
  /** The invite e-mail went out (the directory says so, or says nothing else). */
  sent: boolean;
}

export interface InviteFormProps {
  communityHost: string;
  /** Sends the invite; whether it went. */
  onSend: (email: string, appRole: string) => Promise<boolean>;
  lastInvite: SentInvite | null;
  onError: (message: string) => void;
}

export function InviteForm({ communityHost, onSend, lastInvite, onError }: InviteFormProps) {
  const [email, setEmail] = useState("");
  const [role, setRole] = useState(DEFAULT_INVITE_ROLE);
  const [sending, setSending] = useState(false);
  const send = async () => {
    setSending(true);
    try {
      if (await onSend(email, role)) setEmail("");
    } finally {
      setSending(false);
    }
  };
  return (
    <SettingsSection title="Invite teammate">
      <SettingsRow label="Email">
        <SettingsTextInput type="email" aria-label="Email" placeholder="name@company.com" value={email} onChange={setEmail} testId="settings-invite-email" />
      </SettingsRow>
      <SettingsRow label="Role">
        <SettingsSelect value={role} onChange={setRole} options={INVITE_ROLE_OPTIONS} testId="settings-invite-role" />
      </SettingsRow>
      <SettingsRow label="Send invite">
        <Button size="sm" data-testid="settings-create-invite" disabled={sending || email.trim() === ""} onClick={() => void send()}>
          {sending ? "Sending…" : "Send invite"}
        </Button>
      </SettingsRow>
      {lastInvite ? (
        <>
          {lastInvite.sent ? (
            <SettingsRow
              label="Invite sent"
              description={`Email delivered to ${lastInvite.email}. They can also use the code or link below if needed.`}
            />
          ) : null}
          <SettingsRow label="Latest code">
            <code data-testid="settings-invite-code" className="rounded bg-muted px-2 py-1 font-mono text-sm">
              {lastInvite.code}
            </code>
            <CopyButton text={lastInvite.code} label="Copy code" testId="settings-copy-invite-code" onError={onError} />
            <CopyButton text={inviteJoinUrl(communityHost, lastInvite.code)} label="Copy link" testId="settings-copy-invite-link" onError={onError} />
          </SettingsRow>
        </>
      ) : null}
    </SettingsSection>
  );
}
