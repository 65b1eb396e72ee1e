// One section of the settings: its header, then what the section shows.
import type { ReactNode } from "react";
import { MobilePairingPanel } from "../../pairing/MobilePairingPanel";
import { UpdatesPanel } from "../../directory/settings/UpdatesPanel";
import { isSettingsSection, type SettingsSection } from "../../platform/settings";
import { LazyTicketsPanel } from "../../workspaces/tickets/LazyTicketsPanel";
import { ProfileSection } from "../../directory/settings/ProfileSection";
import { AppearanceSection } from "../../directory/settings/AppearanceSection";
import { NotificationsSection } from "../../directory/settings/NotificationsSection";
import { CustomEmojiSection, LocalArchiveSection, ShortcutsSection, VoiceSection, ChannelTemplatesSection } from "../../directory/settings/PersonalSections";
import { EnvironmentSection } from "../../directory/settings/EnvironmentSection";
import { HostedCommunitiesPanel } from "../../directory/settings/HostedCommunitiesPanel";
import { CommunityMembersSection } from "../../directory/settings/CommunityMembersSection";
import { AgentsSection, BrainSection, IntegrationsSection, PluginsSection } from "./DirectorySections";
import { ComputeSection } from "../../directory/settings/ComputeSection";
import { DeveloperSection, SidebarFlagsSection } from "../../directory/settings/AppSections";
import { BotPreviewSection, ConnectionsSection, EnginesSection, UsageSection } from "../../directory/settings/BotSections";
import { SettingsPageHeader } from "../../directory/settings/SettingsPageHeader";
import type { SettingsPanelProps } from "./viewProps";

function sectionContent(section: SettingsSection, props: SettingsPanelProps): ReactNode {
  switch (section) {
    case "profile":
      return <ProfileSection />;
    case "appearance":
      return <AppearanceSection />;
    case "notifications":
      return <NotificationsSection targets={props.notificationMuteTargets} />;
    case "voice":
      return <VoiceSection />;
    case "shortcuts":
      return <ShortcutsSection />;
    case "custom-emoji":
      return <CustomEmojiSection />;
    case "local-archive":
      return <LocalArchiveSection />;
    case "channel-templates":
      return <ChannelTemplatesSection />;
    case "environment":
      return (
        <EnvironmentSection
          relayConnectionState={props.relayConnectionState}
          relayConnectionDetail={props.relayConnectionDetail}
          relayLiveness={props.relayLiveness}
          relayLivenessLoading={props.relayLivenessLoading}
        />
      );
    case "hosted-communities":
      return <HostedCommunitiesPanel pubkey={props.identityPubkey} onSwitch={props.onSwitchCommunity} />;
    case "community-members":
      return (
        <CommunityMembersSection
          role={props.role}
          pubkey={props.identityPubkey}
          membershipAppRole={props.membershipAppRole}
          onJoinCommunity={props.onJoinCommunity}
        />
      );
    case "plugins":
      return <PluginsSection pubkey={props.identityPubkey} membershipAppRole={props.membershipAppRole} />;
    case "integrations":
      return <IntegrationsSection pubkey={props.identityPubkey} membershipAppRole={props.membershipAppRole} />;
    case "agents":
      return <AgentsSection pubkey={props.identityPubkey} membershipAppRole={props.membershipAppRole} />;
    case "brain":
      return <BrainSection pubkey={props.identityPubkey} />;
    case "compute":
      return <ComputeSection />;
    case "experimental":
      return <SidebarFlagsSection />;
    case "mobile":
      return <MobilePairingPanel />;
    case "tickets":
      return <LazyTicketsPanel role={props.role} identityPubkey={props.identityPubkey} activeBotChannelId={props.activeBotChannelId} />;
    case "updates":
      return <UpdatesPanel />;
    case "developer":
      return <DeveloperSection role={props.role} onRoleChange={props.onRoleChange} />;
    case "engines":
      return <EnginesSection />;
    case "connections":
      return <ConnectionsSection />;
    case "usage":
      return <UsageSection pubkey={props.identityPubkey} />;
    case "bot-preview":
      return <BotPreviewSection />;
  }
}

/** The section's block; an id that is not a section shows nothing. */
export function SettingsPanel(props: SettingsPanelProps) {
  const { section } = props;
  if (!isSettingsSection(section)) return null;
  return (
    <div data-testid={`settings-panel-${section}`} className="space-y-6">
      <SettingsPageHeader section={section} />
      {sectionContent(section, props)}
    </div>
  );
}
