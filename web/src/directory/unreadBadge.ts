// Reports the member's unread total to the community's directory, for the badge of push
// notifications: only the settled count, 250 ms after the last change, and never a failure.
import { useEffect } from "react";
import { postUnreadBadge, type DirectoryContext } from "./client";

export const UNREAD_BADGE_DEBOUNCE_MS = 250;

export interface UnreadBadgeInput {
  directoryHttpUrl: string | null | undefined;
  communityHost: string | null | undefined;
  pubkey: string | null | undefined;
  count: number;
}

/** The call to make: the trimmed texts and the count, or null when a text is blank or the count is no whole number of 0 or more. */
export function unreadBadgeCall(input: UnreadBadgeInput): { ctx: DirectoryContext; count: number } | null {
  const directoryHttpUrl = (input.directoryHttpUrl ?? "").trim();
  const communityHost = (input.communityHost ?? "").trim();
  const pubkey = (input.pubkey ?? "").trim();
  if (directoryHttpUrl === "" || communityHost === "" || pubkey === "") return null;
  if (!Number.isInteger(input.count) || input.count < 0) return null;
  return { ctx: { directoryHttpUrl, communityHost, pubkey }, count: input.count };
}

export function useUnreadBadgeSync({ directoryHttpUrl, communityHost, pubkey, count }: UnreadBadgeInput): void {
  useEffect(() => {
    const call = unreadBadgeCall({ directoryHttpUrl, communityHost, pubkey, count });
    if (!call) return;
    const timer = setTimeout(() => {
      postUnreadBadge(call.ctx, call.count).catch(() => {
        // The badge is best effort: the next settled count is reported again.
      });
    }, UNREAD_BADGE_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [directoryHttpUrl, communityHost, pubkey, count]);
}
