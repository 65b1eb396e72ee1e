// The shell's actions behind its dialogs and new-conversation buttons, bound to one render's
// relay and state.
import type { ChannelVisibility } from "../localChannels";
import type { RouteParams, RouteView } from "../hashRouter";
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
  const closeAddMembers = () => {
    state.setAddMembersChannel(null);
    state.setAddMembersError(null);
  };
  const openAddMembers = (id: string) => {
    state.setAddMembersError(null);
    state.setAddMembersChannel(id);
  };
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
      void addMembers(channelId, keys, {
        connected,
        relayChannelId: resolveRelayChannelId(channelId),
        joinMember: relay.joinChannelMember,
        setAdding: state.setAddingMembers,
        setError: state.setAddMembersError,
        bumpRefresh: state.bumpRefresh,
        closeDialog: closeAddMembers,
      });
    },
    openNewMessage: () => navigate("messagesNew"),
    openNewBot: () => navigate("botsNew"),
  };
}
