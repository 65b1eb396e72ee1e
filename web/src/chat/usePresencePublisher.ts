// Publishes the member's own presence while the relay is connected: the settings' status at once,
// and again every minute unless it is "offline" (published once). Failures are ignored: the next
// round or the next change publishes again.
import { useEffect } from "react";
import { useSettings } from "../platform/settings";
import { normalizePresence } from "./channels";
import type { CommunityRelay } from "./relayModel";

export const PRESENCE_REPUBLISH_MS = 60_000;

export function usePresencePublisher(relay: Pick<CommunityRelay, "connectionState" | "publishPresence">): void {
  const status = normalizePresence(useSettings().profile.presence);
  const { connectionState, publishPresence } = relay;
  useEffect(() => {
    if (connectionState !== "connected") return undefined;
    const publish = (): void => {
      publishPresence(status).catch(() => undefined);
    };
    publish();
    if (status === "offline") return undefined;
    const timer = setInterval(publish, PRESENCE_REPUBLISH_MS);
    return () => clearInterval(timer);
  }, [connectionState, publishPresence, status]);
}
