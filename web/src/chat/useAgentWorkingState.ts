// Whether the built-in agent is working on a reply in a channel: set when the member sends, cleared
// by the agent's reply in that channel, by a failed send, or after 90 seconds at the latest.
import { useCallback, useEffect, useRef, useState } from "react";
import { isBuiltinAgentPubkey } from "../shell/agentIdentity";
import type { RelayMessage } from "./events";

export const AGENT_WORKING_TIMEOUT_MS = 90_000;
/** A reply stamped this much before the start (whole seconds on the relay) still counts. */
export const AGENT_REPLY_SLACK_MS = 500;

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

/** The agent's reply to a turn started at `startedAt` (milliseconds) is among the messages. */
export function hasAgentReply(input: AgentWorkingInput, startedAt: number): boolean {
  const { relayChannelId, selfPubkey, messages } = input;
  if (!input.enabled || !relayChannelId || !selfPubkey) return false;
  const self = selfPubkey.trim().toLowerCase();
  return messages.some(
    (m) =>
      m.channelId === relayChannelId &&
      m.createdAt * 1000 >= startedAt - AGENT_REPLY_SLACK_MS &&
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
