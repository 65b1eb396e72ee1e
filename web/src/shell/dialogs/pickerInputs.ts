// What the shell's two member dialogs hand their picker: who can be offered and how a choice
// becomes a key.
import type { ConversationEntry } from "../../chat/conversationEntry";
import type { AgentPubkeyMap, UserProfileMap } from "../memberPicker";
import type { RosterMember } from "../../chat/memberLabels";

export interface PickerInputs {
  /** The merged bot entries of the sidebar. */
  botEntries: readonly Pick<ConversationEntry, "id" | "label" | "subtitle">[];
  rosterMembers: readonly RosterMember[];
  ownKey: string | null | undefined;
  userProfiles: UserProfileMap;
  connected: boolean;
  /** Bot entry id to the agent's public key. */
  agentPubkeys: AgentPubkeyMap;
}

/** The picker's props for these inputs. */
export function pickerProps({ botEntries, rosterMembers, ownKey, userProfiles, connected, agentPubkeys }: PickerInputs) {
  return { botEntries, rosterMembers, selfPubkey: ownKey ?? null, userProfiles, connected, agentPubkeys };
}
