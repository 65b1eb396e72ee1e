// The actions the shell hands its children, bound to this render's services.
import { useState } from "react";
import type { PresenterBot } from "../agents/presenterTypes";
import { canHideSidebarRow, hideSidebarRow } from "../chat/sidebarRows";
import { deleteBot } from "./actions/botActions";
import { dialogActionsFor } from "./actions/dialogActions";
import { handOffTurn } from "../agents/bots/channelTurnOwner";
import { currentRoute, type RouteView } from "../platform/hashRouter";
import { TargetBinding } from "../platform/targetBinding";
import {
  openBotEntry,
  openConversation,
  openThread,
  resolveConversationTarget,
  type ConversationTargetDeps,
  type OpenConversationDeps,
} from "./conversationActions";
import type { ShellActions } from "./shell";
import type { SidebarLists } from "./shellLabels";
import type { ShellCommunity } from "./useShellCommunity";
import type { ShellConversations } from "./useShellConversations";
import type { ShellBots } from "./useShellBots";
import type { ShellState } from "./useShellState";

export interface ShellActionsInput {
  community: ShellCommunity;
  conversations: ShellConversations;
  state: ShellState;
  lists: SidebarLists;
  presenterBots: readonly PresenterBot[];
  deletePresenterBot: (botId: string) => Promise<void>;
  bots: Pick<ShellBots, "allBotChannelIds">;
  routeChannel: string | null;
}

export function useShellActions({ community, conversations, state, lists, presenterBots, deletePresenterBot, bots, routeChannel }: ShellActionsInput): ShellActions {
  const { relay, connected, router } = community;
  const { navigate } = router;
  // One for the shell's whole life; the opens move it on, nothing renders from it.
  const [opens] = useState(() => new TargetBinding());
  const targetDeps: ConversationTargetDeps = {
    connected,
    resolveRelayChannelId: conversations.resolveRelayChannelId,
    ensureAgentDmChannel: conversations.ensureAgentDmChannel,
    ensureMemberDm: relay.ensureMemberDm,
  };
  const openDeps: OpenConversationDeps = {
    ...targetDeps,
    navigate,
    setActiveChannelId: relay.setActiveChannelId,
    setConversationError: state.setConversationError,
    opens,
  };
  const open = (entryId: string) => void openConversation(entryId, openDeps);
  const openBot = (id: string) => openBotEntry(id, { presenterBots, navigate, openConversation: open });
  return {
    ...dialogActionsFor({
      connected,
      relay,
      resolveRelayChannelId: conversations.resolveRelayChannelId,
      state,
      navigate,
      openConversation: open,
    }),
    openConversation: open,
    openBotEntry: openBot,
    selectEntry: (id) => (lists.bots.some((entry) => entry.id === id) ? openBot(id) : open(id)),
    resolveConversationTarget: (entryId) => resolveConversationTarget(entryId, targetDeps),
    openSettingsAt: (section = "profile") => navigate("settings" satisfies RouteView, { settingsSection: section }),
    hideOrLeave: (id, leave) => {
      if (canHideSidebarRow(id)) hideSidebarRow(id);
      if (leave) relay.leaveChannel(conversations.resolveRelayChannelId(id) ?? id).catch(() => undefined);
      state.bumpRefresh();
      if (id === routeChannel) navigate("home");
    },
    openBotProfile: (id) => state.setProfileBotId(id),
    handOffTurn: (channelId, agent) =>
      handOffTurn({ communityHost: community.config?.kavelPublicHost ?? "", channelId, send: conversations.sendChannelMessage, onWritten: state.bumpRefresh }, agent),
    openThread: (entryId, firstMessage) =>
      openThread(entryId, firstMessage, {
        ...openDeps,
        send: (channelId, text) => conversations.sendChannelMessage(channelId, text),
        bumpRefresh: state.bumpRefresh,
      }),
    deleteBot: (botId) =>
      void deleteBot(botId, {
        presenterBots,
        deleteBot: deletePresenterBot,
        connected,
        botChannelIds: bots.allBotChannelIds,
        leaveChannel: relay.leaveChannel,
        showsBotPage: (id) => {
          const shown = currentRoute();
          return shown.view === "bot" && shown.botId === id;
        },
        navigateHome: () => navigate("home"),
      }),
  };
}
