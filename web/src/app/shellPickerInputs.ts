// The member picker's inputs as the mounted shell has them.
import type { Shell } from "./shell";
import type { PickerInputs } from "../shell/dialogs/pickerInputs";

const NO_MEMBERS: PickerInputs["rosterMembers"] = [];

export function shellPickerInputs(shell: Pick<Shell, "lists" | "roster" | "relay" | "connected" | "bots">): PickerInputs {
  return {
    botEntries: shell.lists.bots,
    rosterMembers: shell.roster.data ?? NO_MEMBERS,
    ownKey: shell.relay.publicKey,
    userProfiles: shell.relay.userProfiles,
    connected: shell.connected,
    agentPubkeys: shell.bots.agentPubkeys,
  };
}
