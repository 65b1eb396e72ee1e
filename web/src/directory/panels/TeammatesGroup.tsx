// The Invites panel's list of teammates, with removal for those who manage the community.
import type { RosterMember } from "../../chat/memberLabels";
import { trimmedText } from "../../chat/memberLabels";
import { isSameMailbox, memberRowLabel } from "../../shell/roster";
import { SettingsRow, SettingsSection } from "../settings";

export interface TeammatesGroupProps {
  teammates: readonly RosterMember[];
  loading: boolean;
  /** The roster's failure text, shown when the roster failed and claiming is not offered. */
  failure: string | null;
  manage: boolean;
  pubkey: string | null | undefined;
  ownAddress: string | undefined;
  isRemoving: (pubkey: string) => boolean;
  onRemove: (member: RosterMember) => void;
}

const removeLabel = (member: RosterMember) => `Remove ${trimmedText(member.displayName) || trimmedText(member.email) || "teammate"}`;

export function TeammatesGroup({ teammates, loading, failure, manage, pubkey, ownAddress, isRemoving, onRemove }: TeammatesGroupProps) {
  const own = trimmedText(pubkey).toLowerCase();
  const removable = (member: RosterMember) =>
    manage && trimmedText(member.pubkey).toLowerCase() !== own && !(ownAddress !== undefined && isSameMailbox(member.email, ownAddress));
  return (
    <SettingsSection title="Teammates" testId="settings-members-table">
      {loading && teammates.length === 0 ? <SettingsRow label="Loading teammates…" /> : null}
      {failure !== null ? <SettingsRow label="Could not load teammates" description={failure} /> : null}
      {teammates.map((member) => {
        const key = trimmedText(member.pubkey);
        const busy = isRemoving(key);
        return (
          <SettingsRow
            key={key || member.email}
            label={memberRowLabel(member, teammates)}
            description={[member.appRole, member.email].filter((part) => trimmedText(part) !== "").join(" · ")}
          >
            {removable(member) ? (
              <button
                type="button"
                data-testid={`settings-remove-member-${key}`}
                aria-label={removeLabel(member)}
                disabled={busy}
                onClick={() => onRemove(member)}
                className="rounded-md px-2 py-1 text-sm text-muted-foreground hover:bg-accent hover:text-destructive disabled:opacity-50"
              >
                {busy ? "…" : "×"}
              </button>
            ) : null}
          </SettingsRow>
        );
      })}
      {!loading && failure === null && teammates.length === 0 ? <SettingsRow label="No teammates yet" /> : null}
    </SettingsSection>
  );
}
