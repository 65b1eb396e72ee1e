// What the shell does with the create-channel and add-members dialogs' choices. Each action
// reports its progress through the setters it is given; the refresh counters are bumped only
// after a write has gone through.
import { addMembersTolerant, type JoinMember } from "../../chat/agentDm";
import { failureText } from "../../shell/failureText";
import { createLocalChannel, type ChannelVisibility } from "../../chat/localChannels";

export const CREATE_CHANNEL_FAILED = "Could not create channel";
export const ADD_MEMBERS_OFFLINE = "Connect to community chat to add members.";
export const ADD_MEMBERS_FAILED = "Could not add members to this channel.";

export interface CreateChannelDeps {
  connected: boolean;
  /** A relay channel with this name and visibility; gives its id. */
  createRelayChannel: (name: string, visibility: ChannelVisibility) => Promise<string>;
  joinMember: JoinMember;
  setCreating: (creating: boolean) => void;
  bumpRefresh: () => void;
  closeDialog: () => void;
  openChannel: (channelId: string) => void;
  setConversationError: (text: string | null) => void;
}

/**
 * A channel with the invitees in it: on the relay while connected, else a local channel of this
 * community. A failed invitation leaves the channel made and names the failure in the banner.
 */
export async function createChannel(name: string, visibility: ChannelVisibility, invitees: readonly string[], deps: CreateChannelDeps): Promise<void> {
  deps.setCreating(true);
  try {
    const channelId = deps.connected ? await deps.createRelayChannel(name, visibility) : createLocalChannel(name, visibility).id;
    const { error } = await addMembersTolerant(deps.joinMember, channelId, invitees);
    deps.bumpRefresh();
    deps.closeDialog();
    deps.openChannel(channelId);
    deps.setConversationError(error ?? null);
  } catch (error) {
    deps.setConversationError(failureText(error, CREATE_CHANNEL_FAILED));
  } finally {
    deps.setCreating(false);
  }
}

export interface AddMembersDeps {
  connected: boolean;
  /** The relay channel of the dialog's conversation, when it has one other than its id. */
  relayChannelId: string | null | undefined;
  joinMember: JoinMember;
  setAdding: (adding: boolean) => void;
  setError: (text: string | null) => void;
  bumpRefresh: () => void;
  closeDialog: () => void;
}

/** Adds the keys to the dialog's channel; a failure stays in the dialog, which stays open. */
export async function addMembers(channelId: string, keys: readonly string[], deps: AddMembersDeps): Promise<void> {
  if (!deps.connected) {
    deps.setError(ADD_MEMBERS_OFFLINE);
    return;
  }
  deps.setAdding(true);
  deps.setError(null);
  try {
    const { added, error } = await addMembersTolerant(deps.joinMember, deps.relayChannelId || channelId, keys);
    // Those added before a refusal are in: the lists must show them.
    if (added.length > 0) deps.bumpRefresh();
    if (error) deps.setError(error);
    else deps.closeDialog();
  } catch (error) {
    deps.setError(failureText(error, ADD_MEMBERS_FAILED));
  } finally {
    deps.setAdding(false);
  }
}
