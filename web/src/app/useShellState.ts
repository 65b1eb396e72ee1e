// The shell's own state: everything here starts afresh with each shell (each community epoch).
import { useCallback, useState } from "react";
import { useShellDialogState, type ShellDialogState } from "./actions/dialogState";

export interface ShellState extends ShellDialogState {
  /** Text of the "channel-open-error" banner; null when none. */
  conversationError: string | null;
  setConversationError: (text: string | null) => void;
  /** Bumped after every own write, so that message lists are computed again. */
  messageRefresh: number;
  /** Bumped after writes; handed to the conversation model. */
  sidebarRefresh: number;
  /** Both counters, after a write has completed. */
  bumpRefresh: () => void;
  /** The voice call panel and the computer desk panel are open. */
  callOpen: boolean;
  setCallOpen: (open: boolean | ((open: boolean) => boolean)) => void;
  computerOpen: boolean;
  setComputerOpen: (open: boolean | ((open: boolean) => boolean)) => void;
  /** The bot whose profile editor is open; null when none. */
  profileBotId: string | null;
  setProfileBotId: (id: string | null) => void;
  /** A team template is being applied, and the text of its last failure (null when none). */
  applyingTemplate: boolean;
  setApplyingTemplate: (applying: boolean) => void;
  templateApplyError: string | null;
  setTemplateApplyError: (text: string | null) => void;
}

export function useShellState(): ShellState {
  const [conversationError, setConversationError] = useState<string | null>(null);
  const [messageRefresh, setMessageRefresh] = useState(0);
  const [sidebarRefresh, setSidebarRefresh] = useState(0);
  const bumpRefresh = useCallback(() => {
    setMessageRefresh((n) => n + 1);
    setSidebarRefresh((n) => n + 1);
  }, []);
  const [callOpen, setCallOpen] = useState(false);
  const [computerOpen, setComputerOpen] = useState(false);
  const [profileBotId, setProfileBotId] = useState<string | null>(null);
  const dialogs = useShellDialogState();
  const [applyingTemplate, setApplyingTemplate] = useState(false);
  const [templateApplyError, setTemplateApplyError] = useState<string | null>(null);
  return {
    ...dialogs,
    conversationError,
    setConversationError,
    messageRefresh,
    sidebarRefresh,
    bumpRefresh,
    callOpen,
    setCallOpen,
    computerOpen,
    setComputerOpen,
    profileBotId,
    setProfileBotId,
    applyingTemplate,
    setApplyingTemplate,
    templateApplyError,
    setTemplateApplyError,
  };
}
