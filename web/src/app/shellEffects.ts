// The shell's own effects, each a hook of its own; `AppShell` calls them in their fixed order after
// the services it composes.
import { useEffect, useLayoutEffect, useRef } from "react";
import { isTenantMemberEntryId } from "../chat/sidebarEntries";
import { channelIdFromHash } from "../chat/conversations";
import { isRelayConnecting } from "../chat/relayClient";
import { trySpawnComputerUseDriver } from "../platform/serviceConfig";
import { isLegacyPlatformBotId } from "../chat/agentIdentity";
import { recordBootPhase } from "../platform/bootPhases";
import { failureText } from "../shell/failureText";
import { OPEN_DM_FAILED } from "./conversationActions";

/**
 * On route changes: the channel of the address becomes the relay's active channel, unless it is a
 * teammate entry or an older id of the built-in agent (those are resolved elsewhere first).
 */
export function useRouteActiveChannel(
  routeKey: string,
  relay: { activeChannelId: string | null; setActiveChannelId: (id: string | null) => void },
): void {
  const { activeChannelId, setActiveChannelId } = relay;
  useEffect(() => {
    const id = channelIdFromHash(window.location.hash) ?? "";
    if (id === "" || isTenantMemberEntryId(id) || isLegacyPlatformBotId(id) || id === activeChannelId) return;
    setActiveChannelId(id);
    // Only a route change moves the relay: the relay moving elsewhere must not be pulled back.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [routeKey]);
}

/** Starts the local computer-use driver once, when the community's harness runs on this machine. */
export function useLocalComputerDriver(wanted: boolean): void {
  const started = useRef(false);
  useEffect(() => {
    if (!wanted || started.current) return;
    started.current = true;
    void trySpawnComputerUseDriver();
  }, [wanted]);
}

/**
 * The shell's boot phases: "react" once per mounted shell, then "chrome" with each settled
 * connection state once the identity is ready.
 */
export function useShellBootPhases(identityReady: boolean, connectionState: string): void {
  const mounted = useRef(false);
  useEffect(() => {
    if (mounted.current) return;
    mounted.current = true;
    recordBootPhase("react");
  }, []);
  const lastChrome = useRef<string | null>(null);
  useEffect(() => {
    if (!identityReady || isRelayConnecting(connectionState) || lastChrome.current === connectionState) return;
    lastChrome.current = connectionState;
    recordBootPhase("chrome", connectionState);
  }, [identityReady, connectionState]);
}

export interface TeammateRouteInput {
  routeChannelId: string | null | undefined;
  connected: boolean;
  /** The relay channel the entry id stands for (`resolveConversationTarget`). */
  resolve: (entryId: string) => Promise<string>;
  /** The direct channel was found: it becomes active and replaces the route. */
  onResolved: (channelId: string) => void;
  /** It could not be: the text for the banner; the route goes home. */
  onFailed: (text: string) => void;
}

/**
 * A channel route naming a teammate entry is replaced by the direct channel with that member once
 * the relay can give it. A result that comes after the route changed is dropped.
 */
export function useTeammateRoute(input: TeammateRouteInput): void {
  const { routeChannelId, connected } = input;
  const latest = useRef(input);
  useLayoutEffect(() => {
    latest.current = input;
  });
  useEffect(() => {
    const id = routeChannelId ?? "";
    if (!isTenantMemberEntryId(id)) return;
    let cancelled = false;
    latest.current.resolve(id).then(
      (channelId) => {
        // Disconnected, the entry resolves to itself: it waits for the connection.
        if (cancelled || channelId === id) return;
        latest.current.onResolved(channelId);
      },
      (error: unknown) => {
        if (!cancelled) latest.current.onFailed(failureText(error, OPEN_DM_FAILED));
      },
    );
    return () => {
      cancelled = true;
    };
  }, [routeChannelId, connected]);
}
