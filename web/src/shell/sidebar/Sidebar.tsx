// The application's left rail, a pure view of what the shell hands it: every action is a callback.
import type { CSSProperties, ReactNode } from "react";
import type { ConversationEntry } from "../../chat/conversationEntry";
import type { RelayProfileFields } from "../../chat/relayHelpers";
import type { CommunityHost } from "../../platform/communities";
import type { RailModule } from "../../platform/featureFlags";
import { LEGACY_GROK_BOT_ID } from "../../chat/agentIdentity";
import { CommandPaletteTrigger } from "../palette/CommandPaletteTrigger";
import { BotList } from "./BotList";
import { ChannelList } from "./ChannelList";
import { CommunitySwitcher } from "./CommunitySwitcher";
import { DirectMessageList } from "./DirectMessageList";
import { PrimaryMenu } from "./PrimaryMenu";
import { SidebarFooter } from "./SidebarFooter";
import { SidebarProfileCard, type SidebarUsage } from "./SidebarProfileCard";

/** The built-in agent's entry: the one bot row that can show the agent at work. */
export const WORKING_BOT_ENTRY_ID = LEGACY_GROK_BOT_ID;

export interface SidebarProps {
  view: string;
  role: string;
  relayConnected: boolean;
  connectionState?: string;
  relayStatus?: string;
  /** The member's directory record, as far as the profile card names the member. */
  member?: RelayProfileFields | null;
  /** The member's AI usage for the profile card's popover. */
  usage?: SidebarUsage;
  /** The registered communities the member may switch to (the shell asks their directories). */
  switchableCommunities: readonly CommunityHost[];
  streamEntries: readonly ConversationEntry[];
  peopleEntries: readonly ConversationEntry[];
  botEntries: readonly ConversationEntry[];
  searchEntries: readonly ConversationEntry[];
  activeChannelId?: string | null;
  isEntryActive: (entry: ConversationEntry) => boolean;
  channelsLoading?: boolean;
  creatingChannel?: boolean;
  botWorking?: boolean;
  needsAttentionBotIds?: readonly string[];
  /** On the boards view: the boards rail above the conversations. */
  boardsRail?: ReactNode;
  /** The footer's way into the plugins marketplace. */
  plugins?: ReactNode;
  onOpenSettings: () => void;
  onOpenUsageSettings?: () => void;
  onOpenHostedCommunities?: () => void;
  onSwitchCommunity?: (hostOrigin: string) => unknown;
  onSelectModule: (module: RailModule) => void;
  onSelectChannel: (id: string) => void;
  onNewMessage?: () => void;
  onNewAgent?: () => void;
  onCreateChannel?: () => void;
  onAddChannelMembers?: (id: string) => void;
  onHideChannel?: (id: string) => void;
  onLeaveChannel?: (id: string) => void;
  onRemoveDirectMessage?: (id: string) => void;
  onEditBotProfile?: (id: string) => void;
  onDeleteBot?: (id: string) => void;
  onSearchNavigate: (id: string) => void;
}

const WIDTH: CSSProperties = { width: "var(--sidebar-width)", minWidth: 220, maxWidth: 420 };

export function Sidebar(props: SidebarProps) {
  const { view } = props;
  return (
    <aside data-testid="app-sidebar" style={WIDTH} className="flex h-full shrink-0 flex-col border-r border-border bg-sidebar text-sidebar-foreground">
      <div data-testid="sidebar-pinned-header" className="space-y-1.5 px-2 pb-1 pt-2">
        <CommunitySwitcher communities={props.switchableCommunities} onOpenHostedCommunities={props.onOpenHostedCommunities} onSwitchCommunity={props.onSwitchCommunity} />
        <CommandPaletteTrigger entries={props.searchEntries} onNavigate={props.onSearchNavigate} />
      </div>
      <PrimaryMenu view={view} role={props.role} onSelectModule={props.onSelectModule} />
      <div data-testid="sidebar-remainder" className="sidebar-remainder">
        {view === "boards" ? (
          <div data-testid="boards-rail-scroll" className="max-h-[38%] shrink-0 overflow-y-auto">
            {props.boardsRail}
          </div>
        ) : null}
        <DirectMessageList
          entries={props.peopleEntries}
          isEntryActive={props.isEntryActive}
          loading={props.channelsLoading}
          onSelect={props.onSelectChannel}
          onNewMessage={props.onNewMessage}
          onRemove={props.onRemoveDirectMessage}
        />
        <BotList
          entries={props.botEntries}
          isEntryActive={props.isEntryActive}
          botWorking={props.botWorking}
          workingEntryId={WORKING_BOT_ENTRY_ID}
          needsAttentionIds={props.needsAttentionBotIds}
          onSelect={props.onSelectChannel}
          onNewAgent={props.onNewAgent}
          onEditProfile={props.onEditBotProfile}
          onDelete={props.onDeleteBot}
        />
        <ChannelList
          entries={props.streamEntries}
          activeChannelId={props.activeChannelId}
          loading={props.channelsLoading}
          creating={props.creatingChannel}
          onSelect={props.onSelectChannel}
          onCreate={props.onCreateChannel}
          onAddMembers={props.onAddChannelMembers}
          onHide={props.onHideChannel}
          onLeave={props.onLeaveChannel}
        />
      </div>
      <SidebarFooter plugins={props.plugins} />
      <SidebarProfileCard
        member={props.member}
        usage={props.usage}
        relayConnected={props.relayConnected}
        connectionState={props.connectionState}
        relayStatus={props.relayStatus}
        onOpenSettings={props.onOpenSettings}
        onOpenUsageSettings={props.onOpenUsageSettings}
      />
    </aside>
  );
}
