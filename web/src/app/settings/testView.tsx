// Rendering the settings view in a test: every prop the shell gives, each overridable.
import { vi } from "vitest";
import { SettingsView } from "./SettingsView";
import { renderWithQueries } from "../../directory/panels/testPanels";
import type { SettingsViewProps } from "./viewProps";

export function viewProps(overrides: Partial<SettingsViewProps> = {}): SettingsViewProps {
  return {
    role: "admin",
    section: "profile",
    onSectionChange: vi.fn(),
    onRoleChange: vi.fn(),
    onClose: vi.fn(),
    relayConnectionState: "connected",
    relayConnectionDetail: null,
    relayLiveness: true,
    relayLivenessLoading: false,
    identityPubkey: "a".repeat(64),
    membershipAppRole: "admin",
    onSwitchCommunity: vi.fn(() => true),
    notificationMuteTargets: [],
    activeBotChannelId: null,
    ...overrides,
  };
}

export function renderView(overrides: Partial<SettingsViewProps> = {}) {
  const props = viewProps(overrides);
  const view = renderWithQueries(<SettingsView {...props} />);
  return { props, ...view, show: (next: Partial<SettingsViewProps>) => view.rerender(<SettingsView {...props} {...next} />) };
}
