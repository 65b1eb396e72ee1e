// Whether the built-in agent is working on a reply in a channel: set when the member sends, cleared
// by the agent's reply in that channel, by a failed send, or after 90 seconds at the latest.
import { useCallback, useEffect, useRef, useState } from "react";
import { isBuiltinAgentPubkey } from "./agentIdentity";
import type { RelayMessage } from "./events";

export const AGENT_WORKING_TIMEOUT_MS = 90_000;

export interface AgentWorkingInput {
  enabled: boolean;
  relayChannelId: string | null | undefined;
  selfPubkey: string | null | undefined;
  messages: readonly Pick<RelayMessage, "channelId" | "pubkey" | "createdAt">[];
}

export interface AgentWorkingState {
  botWorking: boolean;
  startWorking(): void;
  clearWorking(): void;
  onSendError(): void;
}

/**
 * The agent's reply to a turn started at `startedAt` (milliseconds) is among the messages. Events
 * carry whole seconds, so a reply stamped with the start's own second counts: one that came 300 ms
 * after a start at 10.8 s reads 10 s, and would otherwise leave the agent "working" for 90 s.
 */
export function hasAgentReply(input: AgentWorkingInput, startedAt: number): boolean {
  const { relayChannelId, selfPubkey, messages } = input;
  if (!input.enabled || !relayChannelId || !selfPubkey) return false;
  const self = selfPubkey.trim().toLowerCase();
  return messages.some(
    (m) =>
      m.channelId === relayChannelId &&
      m.createdAt >= Math.floor(startedAt / 1000) &&
      m.pubkey.trim().toLowerCase() !== self &&
      isBuiltinAgentPubkey(m.pubkey.trim()),
  );
}

export function useAgentWorkingState(input: AgentWorkingInput): AgentWorkingState {
  const [startedAt, setStartedAt] = useState<number | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const stopTimer = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  }, []);
  const clearWorking = useCallback(() => {
    stopTimer();
    setStartedAt(null);
  }, [stopTimer]);
  const startWorking = useCallback(() => {
    stopTimer();
    setStartedAt(Date.now());
    timer.current = setTimeout(() => {
      timer.current = null;
      setStartedAt(null);
    }, AGENT_WORKING_TIMEOUT_MS);
  }, [stopTimer]);
  useEffect(() => stopTimer, [stopTimer]);

  // The reply ends the turn right in this render; the timer is stopped once it has.
  if (startedAt !== null && hasAgentReply(input, startedAt)) setStartedAt(null);
  useEffect(() => {
    if (startedAt === null) stopTimer();
  }, [startedAt, stopTimer]);

  return { botWorking: startedAt !== null, startWorking, clearWorking, onSendError: clearWorking };
}
