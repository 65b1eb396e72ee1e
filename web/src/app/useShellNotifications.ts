// Desktop notifications of new messages while the relay is connected (service 9), the
// conversations named as the sidebar names them, and the harness's bot waiting for the member:
// unread, its desk held, or a pending approval of the presenter (held with its summary).
import { useMemo } from "react";
import { computerControlWithApproval } from "../agents/approvalAttention";
import type { Approval } from "../agents/presenterTypes";
import type { Harness } from "../agents/useHarness";
import type { CommunityRelay } from "../chat/relayModel";
import { useMessageNotifications } from "../shell/useMessageNotifications";
import { channelLabelsFor } from "./shellLabels";
import type { ShellConversations } from "./useShellConversations";

export interface ShellNotificationsInput {
  relay: CommunityRelay;
  connected: boolean;
  conversations: ShellConversations;
  /** The route's view: a channel or a bot thread is on screen on "channel" and "bot". */
  view: string;
  /** The harness: its active bot with that bot's messages, and its computer control (bot id to control). */
  harness?: Pick<Harness, "activeBot" | "computerControl"> | null;
  /** The presenter's pending approval: its bot's desk counts as held, waiting for the member. */
  approval?: Approval | null;
}

export function useShellNotifications({ relay, connected, conversations, view, harness, approval }: ShellNotificationsInput): void {
  const { peopleEntries, streamEntries, resolveRelayChannelId } = conversations;
  const channelLabels = useMemo(
    () => channelLabelsFor(peopleEntries, streamEntries, resolveRelayChannelId),
    [peopleEntries, streamEntries, resolveRelayChannelId],
  );
  const harnessControl = harness?.computerControl;
  const computerControl = useMemo(() => computerControlWithApproval(harnessControl, approval), [harnessControl, approval]);
  const bot = harness?.activeBot;
  useMessageNotifications({
    enabled: connected,
    ownPubkey: relay.publicKey,
    channels: relay.channels,
    messagesByChannel: relay.messagesByChannel,
    activeChannelId: relay.activeChannelId,
    threadFocused: view === "channel" || view === "bot",
    harnessBot: bot ?? null,
    harnessBotMessages: bot?.messages ?? null,
    harnessComputerControl: computerControl,
    channelLabels,
  });
}
