// The sidebar as the shell feeds it: its entries (none while the community is masked), its
// selection and search, hide and leave, the settings and the community switch, the communities
// the member may switch to and the member's AI usage (both asked of the directories here), the
// boards rail and the plugins entry.
import { BoardsRail } from "../workspaces/boards";
import { PluginsSidebarEntry } from "../workspaces/plugins/PluginsSidebarEntry";
import { useHostRegistry } from "../shell/communitySwitch/hooks";
import { Sidebar } from "../shell/sidebar/Sidebar";
import { useRegisteredHostMemberships } from "../directory/useRegisteredHostMemberships";
import { useUsageMeter } from "../directory/useUsageMeter";
import type { Shell } from "./shell";
import { relayStatusWord, type SidebarLists } from "./shellLabels";

export interface ShellSidebarProps {
  shell: Shell;
  lists: SidebarLists;
  /** The built-in agent is working (its row shows it). */
  botWorking?: boolean;
}

export function ShellSidebar({ shell, lists, botWorking }: ShellSidebarProps) {
  const { router, relay, conversations, actions, masked, selectedConversation, config } = shell;
  const pubkey = relay.publicKey;
  const switchableCommunities = useRegisteredHostMemberships(pubkey, useHostRegistry().hosts);
  const usage = useUsageMeter(config?.directoryHttpUrl, config?.kavelPublicHost, pubkey, Boolean(pubkey));
  return (
    <Sidebar
      view={router.route.view}
      role={shell.effectiveRole}
      relayConnected={shell.connected}
      connectionState={relay.connectionState}
      relayStatus={relayStatusWord(relay.connectionState, relay.connectionDetail, shell.relayLivenessLoading)}
      member={shell.member}
      usage={usage}
      switchableCommunities={switchableCommunities}
      streamEntries={lists.streams}
      peopleEntries={lists.people}
      botEntries={lists.bots}
      searchEntries={lists.search}
      activeChannelId={shell.routeChannel}
      isEntryActive={(entry) => conversations.isEntryActive(entry, selectedConversation)}
      channelsLoading={masked || relay.channelsLoading}
      creatingChannel={shell.state.creatingChannel}
      botWorking={botWorking}
      needsAttentionBotIds={shell.presenter.needsAttentionBotIds}
      onOpenSettings={() => actions.openSettingsAt("profile")}
      onOpenUsageSettings={() => actions.openSettingsAt("usage")}
      onOpenHostedCommunities={() => actions.openSettingsAt("hosted-communities")}
      onSwitchCommunity={shell.props.onRequestCommunitySwitch}
      onSelectModule={(module) => router.navigate(module.view as Parameters<typeof router.navigate>[0])}
      onSelectChannel={actions.selectEntry}
      onHideChannel={(id) => actions.hideOrLeave(id, false)}
      onLeaveChannel={(id) => actions.hideOrLeave(id, true)}
      onRemoveDirectMessage={(id) => actions.hideOrLeave(id, true)}
      onSearchNavigate={actions.selectEntry}
      boardsRail={<BoardsRail />}
      plugins={<PluginsSidebarEntry pubkey={pubkey} />}
      onEditBotProfile={actions.openBotProfile}
      onCreateChannel={actions.openCreateChannel}
      onAddChannelMembers={actions.openConversationAndAddMembers}
      onNewMessage={actions.openNewMessage}
      onNewAgent={actions.openNewBot}
      onDeleteBot={actions.deleteBot}
    />
  );
}

