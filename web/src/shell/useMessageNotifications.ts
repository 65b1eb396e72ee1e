// Desktop notifications of new messages while the community chat is connected, and of the agent
// waiting for the member. Messages older than the connection count as history and never notify;
// each message id is handled once per member between community switches.
import { useEffect, useRef, useState } from "react";
import type { RelayChannel, RelayMessage } from "../chat/events";
import { notifiedIdsFor } from "../chat/notifiedIds";
import { sendDesktopNotification, type DesktopNotification } from "../platform/desktopNotification";
import { ensureNotificationPermission } from "../platform/notifications";
import { useSettings } from "../platform/settings";
import { LEGACY_GROK_BOT_ID } from "../chat/agentIdentity";
import {
  botNeedsAttention,
  helpReasonOf,
  isReasonEnabled,
  isSoundEnabled,
  needsYouNotification,
  runNotificationPass,
  type AttentionBot,
  type AttentionMessage,
  type ComputerControlMap,
  type NotificationMemory,
  type NotificationReason,
} from "./messageNotifications";
import { playNotificationTone } from "./notificationTone";
import { isQuietHours } from "./sentNotification";

/** How long after a failed notification it is tried again. */
export const NOTIFICATION_RETRY_MS = 2_000;

export interface MessageNotificationsInput {
  /** The relay is connected (the shell's rule). */
  enabled: boolean;
  ownPubkey: string | null | undefined;
  channels: readonly RelayChannel[];
  messagesByChannel: ReadonlyMap<string, readonly RelayMessage[]>;
  /** The relay id of the channel on screen. */
  activeChannelId: string | null | undefined;
  /** A channel or bot thread is on screen; default true. */
  threadFocused?: boolean;
  harnessBot?: AttentionBot | null;
  harnessBotMessages?: readonly AttentionMessage[] | null;
  harnessComputerControl?: ComputerControlMap | null;
  /** Channel id to the label the shell shows. */
  channelLabels?: ReadonlyMap<string, string> | Readonly<Record<string, string>> | null;
}

/** The services the hook uses; tests give their own. */
export interface MessageNotificationServices {
  send(notification: DesktopNotification): Promise<boolean>;
  playTone(reason: NotificationReason): void;
  requestPermission(): Promise<boolean>;
  /** Wall-clock milliseconds. */
  now(): number;
  visible(): boolean;
}

const pageServices: MessageNotificationServices = {
  send: sendDesktopNotification,
  playTone: playNotificationTone,
  requestPermission: ensureNotificationPermission,
  now: () => Date.now(),
  visible: () => typeof document === "undefined" || document.visibilityState === "visible",
};

/** The pass memory of the member's set of handled ids (a new set after a switch or another key starts afresh). */
function memoryFor(state: { attempts: Map<string, number>; pass: NotificationMemory | null }, notified: Set<string>): NotificationMemory {
  if (state.pass?.notified !== notified) state.pass = { notified, attempts: state.attempts };
  return state.pass;
}

export function useMessageNotifications(
  {
    enabled,
    ownPubkey,
    channels,
    messagesByChannel,
    activeChannelId,
    threadFocused = true,
    harnessBot,
    harnessBotMessages,
    harnessComputerControl,
    channelLabels,
  }: MessageNotificationsInput,
  services: MessageNotificationServices = pageServices,
): void {
  const settings = useSettings();
  const { notifications } = settings;
  const displayName = settings.profile.displayName;
  // What outlives one pass: when notifications began, the failures per message, the last attention.
  const memory = useRef({
    connectedAtMs: null as number | null,
    attempts: new Map<string, number>(),
    neededAttention: false,
    retryTimer: undefined as ReturnType<typeof setTimeout> | undefined,
    pass: null as NotificationMemory | null,
  });
  const [retryTick, setRetryTick] = useState(0);

  useEffect(() => {
    const state = memory.current;
    return () => {
      clearTimeout(state.retryTimer);
      state.retryTimer = undefined;
    };
  }, []);

  useEffect(() => {
    if (!enabled) memory.current.connectedAtMs = null;
  }, [enabled]);

  useEffect(() => {
    if (enabled && notifications.desktopEnabled) void services.requestPermission().catch(() => false);
  }, [enabled, notifications.desktopEnabled, services]);

  useEffect(() => {
    if (!enabled) return;
    const state = memory.current;
    state.connectedAtMs ??= services.now();
    runNotificationPass(
      {
        settings: notifications,
        ownPubkey,
        displayName,
        channels,
        messagesByChannel,
        channelLabels,
        connectedAtMs: state.connectedAtMs,
        now: new Date(services.now()),
        visible: services.visible(),
        threadFocused,
        activeChannelId,
      },
      memoryFor(state, notifiedIdsFor(ownPubkey)),
      {
        send: (notification) => services.send(notification),
        playTone: (reason) => services.playTone(reason),
        retry: () => {
          state.retryTimer ??= setTimeout(() => {
            state.retryTimer = undefined;
            setRetryTick((tick) => tick + 1);
          }, NOTIFICATION_RETRY_MS);
        },
      },
    );
  }, [enabled, ownPubkey, displayName, channels, messagesByChannel, channelLabels, notifications, threadFocused, activeChannelId, retryTick, services]);

  useEffect(() => {
    const state = memory.current;
    if (!enabled || state.connectedAtMs === null) return;
    const needed = botNeedsAttention(harnessBot, harnessBotMessages, harnessComputerControl);
    const became = needed && !state.neededAttention;
    state.neededAttention = needed;
    if (!became) return;
    if (!notifications.desktopEnabled || !isReasonEnabled("needsYou", notifications.sounds)) return;
    if (isQuietHours(notifications.quietHours, new Date(services.now()))) return;
    if (notifications.mutedBotIds.includes(LEGACY_GROK_BOT_ID) || services.visible()) return;
    const reason = helpReasonOf(harnessComputerControl, harnessBot?.id ?? LEGACY_GROK_BOT_ID) ?? helpReasonOf(harnessComputerControl, LEGACY_GROK_BOT_ID);
    void services.send(needsYouNotification(harnessBot?.name, reason)).then(
      (shown) => {
        if (shown && isSoundEnabled("needsYou", notifications.sounds)) services.playTone("needsYou");
      },
      () => {},
    );
  }, [enabled, harnessBot, harnessBotMessages, harnessComputerControl, notifications, services]);
}
