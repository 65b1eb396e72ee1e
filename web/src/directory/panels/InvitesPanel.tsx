// Settings → Invites: the community's teammates and, for those who manage it, pending invites and
// the invite form; "Claim admin" for the first operator of a community without one.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useMemo, useState } from "react";
import { useSettings } from "../../platform/settings";
import { Button } from "../../platform/ui/Button";
import { useServiceConfig } from "../../shell/communitySwitch/hooks";
import { trimmedText, type RosterMember } from "../../chat/memberLabels";
import { claimAdmin, createInvite, directoryContextFor, fetchInvites, membershipErrorMessage, removeMember, revokeInvite, type Invite } from "../client";
import { pendingInvites } from "../invites";
import { isPrivilegedRole } from "../../shell/roles";
import { dedupeRosterByEmail, memberLabel } from "../../shell/roster";
import { SettingsIntro, SettingsRow, SettingsSection } from "../settings";
import { useDirectoryRoster } from "../useDirectoryRoster";
import { InviteForm, PendingInvitesGroup, type SentInvite } from "./InviteGroups";
import { errorText } from "./panelText";
import { TeammatesGroup } from "./TeammatesGroup";
import { useBusyIds } from "./useBusyIds";
import { useInviteCleanups } from "./useInviteCleanups";

export interface InvitesPanelProps {
  pubkey: string | null | undefined;
  /** The member's role as the directory gave it. */
  appRole: string | null | undefined;
  /** Opens the join dialog; the "Join with code" row shows only with it. */
  onJoinCommunity?: () => void;
}

export const invitesQueryKey = (pubkey: string | null | undefined, tenantUrl: string) => ["directory-invites", pubkey ?? null, tenantUrl] as const;

const lower = (value: unknown) => trimmedText(value).toLowerCase();

export function InvitesPanel({ pubkey, appRole, onJoinCommunity }: InvitesPanelProps) {
  const queryClient = useQueryClient();
  const config = useServiceConfig();
  const tenantUrl = config?.tenantUrl ?? "";
  const ctx = directoryContextFor(pubkey, tenantUrl);
  const manage = isPrivilegedRole(appRole);
  const profile = useSettings().profile;
  const roster = useDirectoryRoster(pubkey);
  const invites = useQuery({ queryKey: invitesQueryKey(pubkey, tenantUrl), queryFn: () => fetchInvites(ctx), enabled: manage && Boolean(pubkey) });
  const [error, setError] = useState<string | null>(null);
  const [lastInvite, setLastInvite] = useState<SentInvite | null>(null);
  const [claiming, setClaiming] = useState(false);
  const removing = useBusyIds();
  const revoking = useBusyIds();
  const invalidate = (...names: string[]) => {
    for (const name of names) void queryClient.invalidateQueries({ queryKey: [name] });
  };

  const revoke = (invite: Invite) =>
    revoking.run(invite.id, async () => {
      try {
        await revokeInvite(ctx, invite.id);
        setError(null);
        invalidate("directory-invites");
      } catch (reason) {
        setError(errorText(reason, "Failed to revoke invite"));
      }
    });

  const remove = (member: RosterMember) =>
    removing.run(trimmedText(member.pubkey), async () => {
      try {
        await removeMember(ctx, trimmedText(member.pubkey));
        setError(null);
        invalidate("directory-roster", "community-membership");
      } catch (reason) {
        setError(errorText(reason, "Failed to remove teammate"));
      }
    });

  const rows = roster.data;
  useInviteCleanups({
    pubkey,
    enabled: manage,
    roster: rows,
    live: roster.live,
    invites: invites.data,
    revoke: (invite) => void revoke(invite),
    remove: (member) => void remove(member),
  });

  const teammates = useMemo(() => dedupeRosterByEmail(rows ?? []), [rows]);
  const pending = useMemo(() => pendingInvites(invites.data ?? [], rows ?? []), [invites.data, rows]);
  const ownAddress = rows?.find((row) => lower(row.pubkey) === lower(pubkey) && lower(pubkey) !== "")?.email;
  const claimOffered = !manage && !roster.isLoading && (roster.isError || teammates.length === 0);

  const claim = async () => {
    setClaiming(true);
    try {
      await claimAdmin(ctx, { displayName: trimmedText(profile.displayName) || undefined, email: trimmedText(profile.email) || undefined });
      setError(null);
      invalidate("community-membership", "directory-roster", "directory-invites");
    } catch (reason) {
      setError(errorText(reason, "Could not claim admin"));
    } finally {
      setClaiming(false);
    }
  };

  const send = async (email: string, role: string) => {
    try {
      const answer = await createInvite(ctx, { email, appRole: role });
      setLastInvite({ code: answer.code, email: answer.email ?? email.trim(), sent: answer.sent !== false });
      setError(null);
      invalidate("directory-invites", "directory-roster");
      return true;
    } catch (reason) {
      setLastInvite(null);
      setError(membershipErrorMessage(reason));
      return false;
    }
  };

  const confirmRevoke = (invite: Invite) => {
    if (window.confirm(`Revoke pending invite for ${invite.email}? They will no longer be able to use this code.`)) void revoke(invite);
  };
  const confirmRemove = (member: RosterMember) => {
    if (window.confirm(`Remove ${memberLabel(member)} from this community? They will lose access until invited again.`)) void remove(member);
  };

  const communityHost = config?.kavelPublicHost ?? ctx.communityHost;
  return (
    <div className="space-y-6">
      <SettingsIntro>
        Community host <span className="font-mono text-foreground">{communityHost}</span>. Invites are redeemed on desktop — teammates join with a
        code, not a separate login.
      </SettingsIntro>
      {claimOffered ? (
        <SettingsSection title="Bootstrap" testId="settings-claim-admin-group">
          <SettingsRow label="Claim admin" description="First operator on this community? Claim admin to create invites.">
            <Button size="sm" data-testid="settings-claim-admin" disabled={claiming} onClick={() => void claim()}>
              {claiming ? "Claiming…" : "Claim admin"}
            </Button>
          </SettingsRow>
        </SettingsSection>
      ) : null}
      {onJoinCommunity ? (
        <SettingsSection>
          <SettingsRow label="Join with code" description="Redeem an invite from your admin.">
            <Button size="sm" variant="outline" data-testid="settings-join-community" onClick={onJoinCommunity}>
              Join community
            </Button>
          </SettingsRow>
        </SettingsSection>
      ) : null}
      <TeammatesGroup
        teammates={teammates}
        loading={roster.isLoading}
        failure={roster.isError && !claimOffered ? errorText(roster.error, "") : null}
        manage={manage}
        pubkey={pubkey}
        ownAddress={ownAddress}
        isRemoving={removing.isBusy}
        onRemove={confirmRemove}
      />
      {manage ? (
        <>
          <PendingInvitesGroup invites={pending} loading={invites.isLoading} isRevoking={revoking.isBusy} onRevoke={confirmRevoke} />
          <InviteForm communityHost={communityHost} onSend={send} lastInvite={lastInvite} onError={setError} />
        </>
      ) : null}
      {error ? (
        <SettingsSection>
          <SettingsRow label="Error" description={<span role="alert" className="text-destructive">{error}</span>} />
        </SettingsSection>
      ) : null}
    </div>
  );
}
