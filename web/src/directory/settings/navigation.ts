// The settings view's navigation and page headers: which sections exist, in which group and order,
// and the title and subtitle of each.
import {
  Archive,
  Bell,
  Bot,
  BrainCircuit,
  Coins,
  Cpu,
  Download,
  FlaskConical,
  Globe,
  Hash,
  KeyRound,
  Keyboard,
  Monitor,
  Palette,
  PanelLeft,
  Plug,
  Server,
  Smartphone,
  Smile,
  Terminal,
  Ticket,
  User,
  Users,
  Wrench,
  type LucideIcon,
} from "lucide-react";
import { DEFAULT_TENANT_HOST } from "../../platform/buildConfig";
import { isDeveloperMode } from "../../platform/featureFlags";
import { isSettingsSection, type SettingsSection } from "../../platform/settings";

export interface SettingsNavItem {
  id: SettingsSection;
  label: string;
  icon: LucideIcon;
}

export interface SettingsNavGroup {
  label: string;
  items: readonly SettingsNavItem[];
}

const DEVELOPER_ITEM: SettingsNavItem = { id: "developer", label: "Developer", icon: Wrench };

const BASE_GROUPS: readonly SettingsNavGroup[] = [
  {
    label: "Personal",
    items: [
      { id: "profile", label: "Profile", icon: User },
      { id: "appearance", label: "Appearance", icon: Palette },
      { id: "notifications", label: "Notifications", icon: Bell },
      { id: "voice", label: "Voice", icon: Monitor },
      { id: "shortcuts", label: "Shortcuts", icon: Keyboard },
      { id: "custom-emoji", label: "Custom emoji", icon: Smile },
      { id: "local-archive", label: "Local archive", icon: Archive },
      { id: "channel-templates", label: "Channel templates", icon: Hash },
    ],
  },
  {
    label: "Communities",
    items: [
      { id: "environment", label: "Environment", icon: Globe },
      { id: "hosted-communities", label: "Hosted communities", icon: Server },
      { id: "community-members", label: "Invites", icon: Users },
      { id: "brain", label: "Brain", icon: BrainCircuit },
      { id: "integrations", label: "Integrations", icon: Plug },
      { id: "plugins", label: "Plugins", icon: Plug },
    ],
  },
  {
    label: "Bot",
    items: [
      { id: "engines", label: "Engines", icon: Terminal },
      { id: "connections", label: "Connections", icon: KeyRound },
      { id: "usage", label: "Usage", icon: Coins },
      { id: "bot-preview", label: "Bot preview", icon: FlaskConical },
    ],
  },
  {
    label: "App",
    items: [
      { id: "agents", label: "Skills & routines", icon: Bot },
      { id: "compute", label: "Compute", icon: Cpu },
      { id: "experimental", label: "Sidebar", icon: PanelLeft },
      { id: "mobile", label: "Mobile", icon: Smartphone },
      { id: "tickets", label: "Tickets", icon: Ticket },
      { id: "updates", label: "Updates", icon: Download },
    ],
  },
];

/** The navigation groups; the developer item ends the App group in developer mode. */
export function settingsNavGroups(developerMode: boolean = isDeveloperMode()): SettingsNavGroup[] {
  return BASE_GROUPS.map((group) =>
    group.label === "App" && developerMode ? { ...group, items: [...group.items, DEVELOPER_ITEM] } : group,
  );
}

/** Every navigation item of this build, in order. */
export const SETTINGS_NAV_ITEMS: readonly SettingsNavItem[] = settingsNavGroups().flatMap((group) => group.items);

export const SETTINGS_NAV_LABEL_OVERRIDES: Readonly<Partial<Record<SettingsSection, string>>> = {
  "community-members": "Invites",
  agents: "Skills & routines",
  experimental: "Sidebar",
};

export function settingsNavLabel(item: Pick<SettingsNavItem, "id" | "label">): string {
  return SETTINGS_NAV_LABEL_OVERRIDES[item.id] ?? item.label;
}

/** The section to open: a known id, else "profile". */
export function settingsSectionOf(value: unknown): SettingsSection {
  return isSettingsSection(value) ? value : "profile";
}

export interface SettingsSectionTitle {
  title: string;
  subtitle: string;
}

export const SETTINGS_SECTION_TITLES: Readonly<Record<SettingsSection, SettingsSectionTitle>> = {
  profile: { title: "Profile", subtitle: "How you appear to others in this community." },
  appearance: { title: "Appearance", subtitle: "Customize the look and feel of the desktop app." },
  notifications: { title: "Notifications", subtitle: "Desktop alerts, quiet hours, and per-channel or bot mutes." },
  voice: { title: "Voice", subtitle: "Agent calls use the phone icon and this Chrome tab's default microphone and speakers." },
  shortcuts: { title: "Keyboard shortcuts", subtitle: "Quick actions available across the shell." },
  "custom-emoji": { title: "Custom emoji", subtitle: "Shortcodes available in the message composer." },
  "local-archive": { title: "Local archive", subtitle: "Export or clear cached messages on this device." },
  "channel-templates": { title: "Channel templates", subtitle: "Starter layouts for new channels." },
  environment: { title: "Environment", subtitle: "Community Host endpoint and connection details." },
  "hosted-communities": {
    title: "Hosted communities",
    subtitle: `Unique subdomain per Host ({slug}.${DEFAULT_TENANT_HOST}). Invite-only — no self-serve portal.`,
  },
  "community-members": { title: "Invites", subtitle: "Invite people and manage pending access." },
  plugins: { title: "Plugins", subtitle: "Host-scoped connectors installed once per community (admin only)." },
  integrations: { title: "Integrations", subtitle: "Connect GitHub and other Host tools through OAuth. Tokens stay on the Host." },
  agents: {
    title: "Skills & routines",
    subtitle: "Ostra instructions and scheduled harness runs — stored on the Host, not your laptop.",
  },
  compute: { title: "Compute", subtitle: "Host pool by default. Local desk is optional on this computer." },
  experimental: { title: "Sidebar", subtitle: "Choose which modules appear in the left sidebar." },
  mobile: { title: "Mobile pairing", subtitle: "Pair a phone with this desktop session." },
  tickets: { title: "Tickets", subtitle: "File and track product issues. Kanban is stored on the Host when available." },
  updates: { title: "Updates", subtitle: "This app versus the published desktop updater feed." },
  developer: { title: "Developer", subtitle: "Prototype-only tools for local development." },
  engines: { title: "Engines", subtitle: "Model providers the Host can run. CLI paths live on the guest, not your laptop." },
  connections: { title: "Connections", subtitle: "Host-scoped keys and connectors. Not laptop env files." },
  usage: { title: "Usage", subtitle: "Host token spend this week. Members are unlimited — this is a meter, not a block." },
  "bot-preview": { title: "Bot preview", subtitle: "Agent preview flags that are not sidebar modules." },
  brain: {
    title: "Brain",
    subtitle: "Community memory access for Brain. Forth search is a per-community Host tool, not a toggle.",
  },
};
