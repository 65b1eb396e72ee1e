// The shell's actions behind its dialogs and new-conversation buttons, bound to one render's
// relay and state.
import type { ChannelVisibility } from "../../chat/localChannels";
import type { RouteParams, RouteView } from "../../platform/hashRouter";
import { addMembers, createChannel } from "./channelActions";
import type { ShellDialogState } from "./dialogState";

export interface DialogActions {
  /** The sidebar's add button and Ctrl/Cmd+Shift+N. */
  openCreateChannel: () => void;
  closeCreateChannel: () => void;
  createChannel: (name: string, visibility: ChannelVisibility, invitees: readonly string[]) => void;
  /** The sidebar's "Add members": the conversation opens, then the dialog for it. */
  openConversationAndAddMembers: (id: string) => void;
  /** The dialog for a conversation already on screen. */
  openAddMembers: (id: string) => void;
  closeAddMembers: () => void;
  addMembers: (keys: readonly string[]) => void;
  /** Ctrl/Cmd+Shift+K and the sidebar's new-message button. */
  openNewMessage: () => void;
  openNewBot: () => void;
}

export interface DialogActionsInput {
  connected: boolean;
  relay: {
    createChannel: (name: string, about?: string, visibility?: ChannelVisibility) => Promise<string>;
    joinChannelMember: (channelId: string, pubkey: string) => Promise<void>;
  };
  resolveRelayChannelId: (id: string) => string | null | undefined;
  state: ShellDialogState & { bumpRefresh: () => void; setConversationError: (text: string | null) => void };
  navigate: (view: RouteView, params?: RouteParams) => void;
  openConversation: (id: string) => void;
}

export function dialogActionsFor({ connected, relay, resolveRelayChannelId, state, navigate, openConversation }: DialogActionsInput): DialogActions {
  // A new opening (or none) starts without the progress and error of an earlier one, whose add
  // may still be on its way and will then act on nothing on screen.
  const showAddMembers = (id: string | null) => {
    state.addMembersOpening.moveOn();
    state.setAddingMembers(false);
    state.setAddMembersError(null);
    state.setAddMembersChannel(id);
  };
  const closeAddMembers = () => showAddMembers(null);
  const openAddMembers = (id: string) => showAddMembers(id);
  return {
    openCreateChannel: () => state.setCreateChannelOpen(true),
    closeCreateChannel: () => state.setCreateChannelOpen(false),
    createChannel: (name, visibility, invitees) =>
      void createChannel(name, visibility, invitees, {
        connected,
        createRelayChannel: (channelName, channelVisibility) => relay.createChannel(channelName, undefined, channelVisibility),
        joinMember: relay.joinChannelMember,
        setCreating: state.setCreatingChannel,
        bumpRefresh: state.bumpRefresh,
        closeDialog: () => state.setCreateChannelOpen(false),
        openChannel: (channelId) => navigate("channel", { channelId }),
        setConversationError: state.setConversationError,
      }),
    openConversationAndAddMembers: (id) => {
      openConversation(id);
      openAddMembers(id);
    },
    openAddMembers,
    closeAddMembers,
    addMembers: (keys) => {
      const channelId = state.addMembersChannel;
      if (channelId === null) return;
      const thisOpening = state.addMembersOpening.bind();
      const onThisOpening =
        <A extends unknown[]>(act: (...args: A) => void) =>
        (...args: A) => {
          if (thisOpening()) act(...args);
        };
      void addMembers(channelId, keys, {
        connected,
        relayChannelId: resolveRelayChannelId(channelId),
        joinMember: relay.joinChannelMember,
        setAdding: onThisOpening(state.setAddingMembers),
        setError: onThisOpening(state.setAddMembersError),
        // Those added are in whatever the dialog shows now: the lists must show them.
        bumpRefresh: state.bumpRefresh,
        closeDialog: onThisOpening(closeAddMembers),
      });
    },
    openNewMessage: () => navigate("messagesNew"),
    openNewBot: () => navigate("botsNew"),
  };
}
