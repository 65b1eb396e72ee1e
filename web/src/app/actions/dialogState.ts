// The shell's state for its two dialogs: whether the create-channel dialog is open and a creation
// runs, and which conversation the add-members dialog is open for, with its progress and error.
import { useState } from "react";
import { TargetBinding } from "../../platform/targetBinding";

export interface ShellDialogState {
  createChannelOpen: boolean;
  setCreateChannelOpen: (open: boolean) => void;
  creatingChannel: boolean;
  setCreatingChannel: (creating: boolean) => void;
  /** The conversation id the add-members dialog is open for; null when closed. */
  addMembersChannel: string | null;
  setAddMembersChannel: (id: string | null) => void;
  addingMembers: boolean;
  setAddingMembers: (adding: boolean) => void;
  addMembersError: string | null;
  setAddMembersError: (text: string | null) => void;
  /** Each opening and closing of the add-members dialog moves it on: an add acts on its own opening. */
  addMembersOpening: TargetBinding;
}

export function useShellDialogState(): ShellDialogState {
  const [createChannelOpen, setCreateChannelOpen] = useState(false);
  const [creatingChannel, setCreatingChannel] = useState(false);
  const [addMembersChannel, setAddMembersChannel] = useState<string | null>(null);
  const [addingMembers, setAddingMembers] = useState(false);
  const [addMembersError, setAddMembersError] = useState<string | null>(null);
  const [addMembersOpening] = useState(() => new TargetBinding());
  return {
    createChannelOpen,
    setCreateChannelOpen,
    creatingChannel,
    setCreatingChannel,
    addMembersChannel,
    setAddMembersChannel,
    addingMembers,
    setAddingMembers,
    addMembersError,
    setAddMembersError,
    addMembersOpening,
  };
}
