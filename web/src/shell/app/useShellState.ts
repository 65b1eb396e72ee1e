// The shell's own state: everything here starts afresh with each shell (each community epoch).
import { useCallback, useState } from "react";

export interface ShellState {
  /** Text of the "channel-open-error" banner; null when none. */
  conversationError: string | null;
  setConversationError: (text: string | null) => void;
  /** Bumped after every own write, so that message lists are computed again. */
  messageRefresh: number;
  /** Bumped after writes; handed to the conversation model. */
  sidebarRefresh: number;
  /** Both counters, after a write has completed. */
  bumpRefresh: () => void;
}

export function useShellState(): ShellState {
  const [conversationError, setConversationError] = useState<string | null>(null);
  const [messageRefresh, setMessageRefresh] = useState(0);
  const [sidebarRefresh, setSidebarRefresh] = useState(0);
  const bumpRefresh = useCallback(() => {
    setMessageRefresh((n) => n + 1);
    setSidebarRefresh((n) => n + 1);
  }, []);
  return { conversationError, setConversationError, messageRefresh, sidebarRefresh, bumpRefresh };
}
