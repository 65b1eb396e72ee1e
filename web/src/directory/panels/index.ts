// The directory's settings panels: teammates and invites, host plugins, integrations, brain access.
export { InvitesPanel, invitesQueryKey } from "./InvitesPanel";
export type { InvitesPanelProps } from "./InvitesPanel";
export { HostPluginsPanel, githubStatusText } from "./HostPluginsPanel";
export type { HostPluginsPanelProps } from "./HostPluginsPanel";
export { IntegrationsPanel } from "./IntegrationsPanel";
export type { IntegrationsPanelProps } from "./IntegrationsPanel";
export { ConnectorStatusBadge } from "./ConnectorStatusBadge";
export { BrainAccessPanel, brainAccessQueryKey } from "./BrainAccessPanel";
export type { CachedBrainAccess } from "./BrainAccessPanel";
export { BrainAccessMatrix, brainRowLabel } from "./BrainAccessMatrix";
export type { BrainAccessMatrixProps } from "./BrainAccessMatrix";
