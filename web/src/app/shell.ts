// What the mounted shell knows and can do, as one record: the layout and the route pages read it
// from here instead of each taking a long list of props from `AppShell`.
import { createContext, useContext } from "react";
import type { TeamTemplates } from "../agents/teams/useTeamTemplates";
import type { AgentWorkingState } from "../chat/useAgentWorkingState";
import type { SettingsSection } from "../platform/settings";
import type { DialogActions } from "./actions/dialogActions";
import type { ShellConversationKind } from "../shell/conversationKind";
import type { SidebarLists } from "./shellLabels";
import type { ShellCommunity } from "./useShellCommunity";
import type { ShellConversations } from "./useShellConversations";
import type { ShellAgent } from "../agents/turnOwner";
import type { ShellBots } from "./useShellBots";
import type { ShellPresenter } from "./useShellPresenter";
import type { ShellDesk } from "./useShellDesk";
import type { ShellState } from "./useShellState";

export interface AppShellProps {
  /** Switches to a registered community (the whole shell is remounted); always true. */
  onRequestCommunitySwitch: (hostOrigin: string) => true;
  /** The active community's workspace is ready (or no longer). */
  onCommunityWorkspaceReady: (ready: boolean) => void;
}

export interface ShellActions extends DialogActions {
  /** Opens a conversation (started, not awaited). */
  openConversation: (entryId: string) => void;
  /** Opens a bot entry: the built-in agent, a harness bot's page, or a conversation. */
  openBotEntry: (id: string) => void;
  /** What the sidebar's selection and search call: a bot entry or a conversation. */
  selectEntry: (id: string) => void;
  /** The relay channel an entry id stands for. */
  resolveConversationTarget: (entryId: string) => Promise<string>;
  /** Navigates to the settings at a section ("profile" by default). */
  openSettingsAt: (section?: SettingsSection) => void;
  /** Hides a conversation from the sidebar, and with `leave` also leaves its channel. */
  hideOrLeave: (id: string, leave: boolean) => void;
  /** Opens the profile editor of a bot. */
  openBotProfile: (id: string) => void;
  /** Hands the channel's turn to the agent: its owner from now on, said in the channel (started, not awaited). */
  /** Resolves once the relay took the hand-off; fails with its text otherwise (the owner then stays). */
  handOffTurn: (channelId: string, agent: ShellAgent) => Promise<void>;
  /** The new-message screen's send: the person's direct channel, then the first message in it. */
  /** Settles once the channel is open and the first message sent (or either failed). */
  openThread: (entryId: string, firstMessage: string) => Promise<void>;
  /** Deletes a presenter bot and leaves its channels (the built-in agent is never deleted). */
  deleteBot: (botId: string) => void;
}

export interface Shell extends ShellCommunity {
  props: AppShellProps;
  state: ShellState;
  conversations: ShellConversations;
  actions: ShellActions;
  /** The sidebar's entries (empty while masked) and its search entries. */
  lists: SidebarLists;
  /** The route's channel id on a "channel" view, else null. */
  routeChannel: string | null;
  /** The conversation handed to the model: the route's channel, or its bot on a "bot" view. */
  selectedConversation: string | null;
  conversationKind: ShellConversationKind;
  /** The community's presenter, and what its pending approval means for the sidebar and notifications. */
  presenter: ShellPresenter;
  /** The agent's computer desk: its pool session, harness, readiness and actions. */
  desk: ShellDesk;
  /** The community's agent team templates. */
  teamTemplates: TeamTemplates;
  /** The built-in agent at work on the member's last message. */
  agentWorking: AgentWorkingState;
  /** The agents that can own a turn, and the presenter bots' channels. */
  bots: ShellBots;
}

export const ShellContext = createContext<Shell | null>(null);

/** The mounted shell; only inside `AppShell`. */
export function useShell(): Shell {
  const shell = useContext(ShellContext);
  if (!shell) throw new Error("useShell outside AppShell");
  return shell;
}
