// Desktop notifications of new messages while the relay is connected (service 9), the
// conversations named as the sidebar names them.
import { useMemo } from "react";
import type { CommunityRelay } from "../../chat/relayModel";
import { useMessageNotifications } from "../useMessageNotifications";
import { channelLabelsFor } from "./shellLabels";
import type { ShellConversations } from "./useShellConversations";

export interface ShellNotificationsInput {
  relay: CommunityRelay;
  connected: boolean;
  conversations: ShellConversations;
  /** The route's view: a channel or a bot thread is on screen on "channel" and "bot". */
  view: string;
  /** Bot id to its desk control; a held bot waits for the member for its `helpReason`. */
  computerControl?: Readonly<Record<string, unknown>>;
}

export function useShellNotifications({ relay, connected, conversations, view, computerControl }: ShellNotificationsInput): void {
  const { peopleEntries, streamEntries, resolveRelayChannelId } = conversations;
  const channelLabels = useMemo(
    () => channelLabelsFor(peopleEntries, streamEntries, resolveRelayChannelId),
    [peopleEntries, streamEntries, resolveRelayChannelId],
  );
  useMessageNotifications({
    enabled: connected,
    ownPubkey: relay.publicKey,
    channels: relay.channels,
    messagesByChannel: relay.messagesByChannel,
    activeChannelId: relay.activeChannelId,
    threadFocused: view === "channel" || view === "bot",
    harnessComputerControl: computerControl,
    channelLabels,
  });
}
