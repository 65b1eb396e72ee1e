// What the shell knows about the active community's relay content: plain predicates, read on
// every render.

export interface LiveRelayContentInput {
  connected: boolean;
  pubkey: string | null | undefined;
  /** Relay channels listed. */
  liveChannelCount: number;
  /** Channels whose member lists are known. */
  memberChannelCount: number;
}

/** Connected with an own key, or an own key and at least one listed channel or member list. */
export function hasLiveRelayContent({ connected, pubkey, liveChannelCount, memberChannelCount }: LiveRelayContentInput): boolean {
  if ((pubkey ?? "").trim() === "") return false;
  return connected || liveChannelCount > 0 || memberChannelCount > 0;
}
