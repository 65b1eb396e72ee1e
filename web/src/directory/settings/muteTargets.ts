// What the Notifications section offers to mute: the community's relay channels and the built-in
// agent's two conversations.
import type { RelayChannel } from "../../chat/events";
import { BUILTIN_AGENT_NAME, LEGACY_GROK_BOT_ID, PLATFORM_BOT_ID } from "../../chat/agentIdentity";

export interface NotificationMuteTarget {
  id: string;
  label: string;
  kind: "channel" | "bot";
}

const BUILTIN_AGENT_MUTE_IDS = [LEGACY_GROK_BOT_ID, PLATFORM_BOT_ID] as const;

/**
 * One target per relay channel ("DM · <label>" for a direct channel, labelled by the shell's
 * channel label and else by its name; "#<name>" otherwise), then the built-in agent's.
 */
export function notificationMuteTargets(
  channels: readonly Pick<RelayChannel, "id" | "name" | "channelType">[],
  channelLabel: (channelId: string) => string | null | undefined = () => undefined,
): NotificationMuteTarget[] {
  const targets: NotificationMuteTarget[] = channels.map((channel) => {
    const direct = channel.channelType === "dm" || channel.name === "dm";
    const label = direct ? `DM · ${channelLabel(channel.id) || channel.name}` : `#${channel.name}`;
    return { id: channel.id, label, kind: "channel" };
  });
  for (const id of BUILTIN_AGENT_MUTE_IDS) targets.push({ id, label: BUILTIN_AGENT_NAME, kind: "bot" });
  return targets;
}
