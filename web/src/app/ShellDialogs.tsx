// The shell's two member dialogs, after the frame's content: create channel while the shell's flag
// is set, add members while it holds a conversation for them.
import { useMemo } from "react";
import type { Shell } from "./shell";
import { AddMembersDialog } from "../shell/dialogs/AddMembersDialog";
import { CreateChannelDialog } from "../shell/dialogs/CreateChannelDialog";
import { shellPickerInputs } from "./shellPickerInputs";

export function ShellDialogs({ shell }: { shell: Shell }) {
  const { state, actions, conversations, relay, routeChannel } = shell;
  const inputs = shellPickerInputs(shell);
  const addId = state.addMembersChannel;
  const entry = addId === null ? undefined : (conversations.getChannelEntry(addId) ?? conversations.getChannelEntry(routeChannel));
  const liveId = addId === null ? null : (conversations.resolveRelayChannelId(addId) ?? addId);
  const members = liveId === null ? undefined : relay.channelMembers.get(liveId);
  const existing = useMemo(() => [...(members ?? [])], [members]);
  return (
    <>
      <CreateChannelDialog
        {...inputs}
        open={state.createChannelOpen}
        onClose={actions.closeCreateChannel}
        onCreate={actions.createChannel}
        creating={state.creatingChannel}
      />
      <AddMembersDialog
        {...inputs}
        open={addId !== null}
        channelLabel={entry?.label}
        onClose={actions.closeAddMembers}
        onAdd={actions.addMembers}
        adding={state.addingMembers}
        error={state.addMembersError}
        existingMemberKeys={existing}
      />
    </>
  );
}
