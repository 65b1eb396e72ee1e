// The working application: the services of the active community composed in their fixed order,
// the shell's own effects after them, and the layout. Each part lives in a module of its own
// (./app); this file only puts them together, so that a feature adds itself with a few lines.
import { useEffect, useMemo } from "react";
import { useTeamTemplates } from "../agents/teams/useTeamTemplates";
import { useProfileBootstrap } from "../agents/useProfileBootstrap";
import { useAgentWorkingState } from "../chat/useAgentWorkingState";
import { useFeatureEnabled } from "../platform/featureFlags";
import { isBuiltinAgentBotId, LEGACY_GROK_BOT_ID } from "../chat/agentIdentity";
import { useBuiltinAgentChannel } from "./agentPage/builtinAgent";
import { conversationKind } from "../shell/conversationKind";
import { ShellLayout } from "./ShellLayout";
import { ShellContext, type AppShellProps, type Shell } from "./shell";
import { useLocalComputerDriver, useRouteActiveChannel, useShellBootPhases, useTeammateRoute } from "./shellEffects";
import { sidebarListsFor } from "./shellLabels";
import { useShellShortcuts, type ShellShortcut } from "./shortcuts";
import { useShellActions } from "./useShellActions";
import { useBotPageChannel, useDuplicateBotChannelCleanup, useShellBots } from "./useShellBots";
import { useShellCommunity } from "./useShellCommunity";
import { useShellConversations } from "./useShellConversations";
import { useShellNotifications } from "./useShellNotifications";
import { useShellPresenter } from "./useShellPresenter";
import { useShellDesk } from "./useShellDesk";
import { useShellState } from "./useShellState";

export type { AppShellProps } from "./shell";

export function AppShell(props: AppShellProps) {
  const state = useShellState();
  const { setConversationError } = state;

  // Services 1 to 5: route, settings, relay and presence, membership and gate, roster, readiness.
  const community = useShellCommunity({
    onCommunityWorkspaceReady: props.onCommunityWorkspaceReady,
    onJoinCompleted: () => setConversationError(null),
  });
  const { router, relay, connected, tenantUrl, masked } = community;
  const { route, navigate } = router;
  const routeChannel = route.view === "channel" ? route.channelId : null;
  const selectedConversation = route.view === "channel" ? route.channelId : route.view === "bot" ? route.botId : null;
  const builtinBotPage = route.view === "bot" && isBuiltinAgentBotId(route.botId ?? "");

  // Service 6: the member's directory profile copied to a relay that has none.
  useProfileBootstrap({ connectionState: relay.connectionState, ownKey: relay.publicKey, member: community.member, fetchProfile: relay.fetchProfile, publishProfile: relay.publishProfile });

  // Service 7: the conversations.
  const conversations = useShellConversations({
    relay,
    refresh: state.sidebarRefresh + community.transition.sidebarRefresh,
    roster: community.roster.data,
    config: community.config,
    tenantUrl,
    displayName: community.settings.profile.displayName,
    selected: selectedConversation,
  });

  // Service 8: the computer desk's flag, the presenter, the team templates, then the desk itself.
  const computerOn = useFeatureEnabled("computer");
  const presenter = useShellPresenter({ config: community.config, route, memberPubkey: relay.publicKey });
  const teamTemplates = useTeamTemplates(relay.publicKey, tenantUrl);
  const presenterBots = presenter.presenter.bots;
  const bots = useShellBots({ relay, tenantUrl, communityHost: community.config?.kavelPublicHost ?? "", presenterBots });

  const kind = conversationKind({
    view: route.view,
    channelId: routeChannel,
    entry: conversations.getChannelEntry(routeChannel),
    channels: relay.channels,
    channelMembers: relay.channelMembers,
    ownPubkey: relay.publicKey,
    agentRelayId: conversations.resolveRelayChannelId(LEGACY_GROK_BOT_ID),
  });
  const desk = useShellDesk({
    config: community.config,
    settings: community.settings,
    updateSettings: community.updateSettings,
    route,
    routeChannel,
    kind,
    builtinBotPage,
    computerOn,
    memberPubkey: relay.publicKey,
  });

  // Service 9: notifications of new messages and of the harness's bot needing the member, and the
  // built-in agent at work.
  useShellNotifications({ relay, connected, conversations, view: route.view, harness: desk.harness, approval: presenter.presenter.pendingApproval });
  const agentWorking = useAgentWorkingState({
    enabled: connected,
    // On the agent's bot page its direct channel is the one it answers in.
    relayChannelId: builtinBotPage ? conversations.resolveRelayChannelId(LEGACY_GROK_BOT_ID) : (conversations.resolveRelayChannelId(routeChannel) ?? routeChannel),
    selfPubkey: relay.publicKey,
    messages: relay.messages,
  });

  const { channels, channelMembers, publicKey } = relay;
  const lists = useMemo(
    () => sidebarListsFor(conversations, presenterBots, masked, { channels, channelMembers, ownPubkey: publicKey, communityHost: bots.communityHost }),
    [conversations, presenterBots, masked, channels, channelMembers, publicKey, bots.communityHost],
  );
  const actions = useShellActions({ community, conversations, state, lists, presenterBots, deletePresenterBot: presenter.presenter.deleteBot, bots, routeChannel });

  // The shell's own effects, in their order.
  useRouteActiveChannel(`${router.pathname}?${JSON.stringify(route)}`, relay);
  useLocalComputerDriver(computerOn && kind !== "builtin-agent" && (community.config?.localHarness ?? false));
  useBotPageChannel({ bots, relay, connected, botPage: route.view === "bot", bot: presenter.presenter.selectedBot });
  useDuplicateBotChannelCleanup(bots, relay, connected, presenterBots);
  useShellBootPhases(relay.identityReady, relay.connectionState);
  useBuiltinAgentChannel(builtinBotPage && connected, relay, tenantUrl);
  useTeammateRoute({
    routeChannelId: routeChannel,
    connected,
    resolve: actions.resolveConversationTarget,
    onResolved: (channelId) => {
      setConversationError(null);
      relay.setActiveChannelId(channelId);
      navigate("channel", { channelId, replace: true });
    },
    onFailed: (text) => {
      setConversationError(text);
      navigate("home", { replace: true });
    },
  });
  const shortcuts: ShellShortcut[] = [
    { key: ",", run: () => (route.view === "settings" ? router.closeSettings() : actions.openSettingsAt("profile")) },
    { key: "n", shift: true, run: actions.openCreateChannel },
    { key: "k", shift: true, run: actions.openNewMessage },
  ];
  useShellShortcuts(shortcuts);
  // No agent view on screen: the call ends.
  const agentView = route.view === "bot" || kind === "builtin-agent";
  const { callOpen, setCallOpen } = state;
  useEffect(() => {
    if (!agentView && callOpen) setCallOpen(false);
  }, [agentView, callOpen, setCallOpen]);

  const shell: Shell = {
    ...community,
    props,
    state,
    conversations,
    actions,
    lists,
    routeChannel,
    selectedConversation,
    conversationKind: kind,
    presenter,
    desk,
    teamTemplates,
    agentWorking,
    bots,
  };
  return (
    <ShellContext.Provider value={shell}>
      <ShellLayout shell={shell} botWorking={agentWorking.botWorking} />
    </ShellContext.Provider>
  );
}
