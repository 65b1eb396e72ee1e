// Settings → Invites: the directory's invites for those who manage members, the join hint for the
// others, and on a loopback community a mock list kept on this device.
import { useState } from "react";
import { useSettings } from "../../platform/settings";
import { useSettingsWrite } from "./settingsWrite";
import { Button } from "../../platform/ui/Button";
import { canManageMembers } from "../../shell/roles";
import { InvitesPanel } from "../panels/InvitesPanel";
import { SettingsTextInput } from "./controls";
import { SettingsIntro, SettingsRow, SettingsSection } from "./layout";
import { mockMember } from "./sectionRules";
import { useActiveServiceConfig } from "./useActiveServiceConfig";
import { directoryKey } from "./directoryAccess";

export interface CommunityMembersSectionProps {
  role: string;
  pubkey: string | null | undefined;
  membershipAppRole: string | null | undefined;
  onJoinCommunity?: () => void;
}

export function CommunityMembersSection({ role, pubkey, membershipAppRole, onJoinCommunity }: CommunityMembersSectionProps) {
  const config = useActiveServiceConfig();
  if (!config.remoteTenant) return <MockInvites />;
  const key = directoryKey(config, pubkey);
  if (key !== null && canManageMembers(role, membershipAppRole)) {
    return <InvitesPanel pubkey={key} appRole={membershipAppRole} onJoinCommunity={onJoinCommunity} />;
  }
  return (
    <>
      <SettingsIntro>Join with an invite code from your community admin, or ask an admin to invite you.</SettingsIntro>
      {onJoinCommunity ? (
        <SettingsSection>
          <SettingsRow label="Have an invite code?">
            <Button size="sm" data-testid="settings-join-community" onClick={onJoinCommunity}>
              Join community
            </Button>
          </SettingsRow>
        </SettingsSection>
      ) : null}
    </>
  );
}

function MockInvites() {
  const { communityMembers } = useSettings();
  const update = useSettingsWrite();
  const [name, setName] = useState("");
  return (
    <>
      <SettingsIntro>Local dev: invite-by-name below is a mock only. Cloud communities use live directory invites.</SettingsIntro>
      <SettingsSection title="Mock invites (local dev only)" testId="settings-members-table">
        {communityMembers.map((member) => (
          <SettingsRow key={member.id} label={member.name} description={member.role} />
        ))}
      </SettingsSection>
      <SettingsIntro>Press Enter after typing a name to add a mock member.</SettingsIntro>
      <SettingsSection>
        <SettingsRow label="Invite by name">
          <SettingsTextInput
            value={name}
            placeholder="Name"
            testId="settings-invite-member"
            onChange={setName}
            onKeyDown={(event) => {
              if (event.key !== "Enter") return;
              const member = mockMember(name);
              if (!member) return;
              // A name the device could not keep stays in the field.
              if (update((current) => ({ communityMembers: [...current.communityMembers, member] }))) setName("");
            }}
          />
        </SettingsRow>
      </SettingsSection>
    </>
  );
}
