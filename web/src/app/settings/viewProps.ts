// What the shell hands the settings view.
import type { SettingsSection } from "../../platform/settings";
import type { SwitchableRole } from "../../shell/sidebar/RoleSwitcher";
import type { NotificationMuteTarget } from "../../directory/settings/muteTargets";

export interface SettingsViewProps {
  /** The effective role. */
  role: string;
  /** The route's section; a missing or unknown one opens "profile". */
  section?: string | null;
  onSectionChange: (section: SettingsSection) => void;
  onRoleChange: (role: SwitchableRole) => void;
  onClose: () => void;
  relayConnectionState: string;
  relayConnectionDetail?: string | null;
  /** The relay liveness query's answer (undefined before the first). */
  relayLiveness: boolean | undefined;
  relayLivenessLoading: boolean;
  identityPubkey: string | null | undefined;
  /** The member's role as the directory returned it. */
  membershipAppRole: string | null | undefined;
  onJoinCommunity?: () => void;
  /** The root's community switch; answering exactly true means it handled the switch. */
  onSwitchCommunity?: (hostOrigin: string) => unknown;
  notificationMuteTargets: readonly NotificationMuteTarget[];
  activeBotChannelId: string | null | undefined;
}

export type SettingsPanelProps = Omit<SettingsViewProps, "section" | "onSectionChange" | "onClose"> & { section: string };
