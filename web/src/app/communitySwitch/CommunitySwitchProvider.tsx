// Switching community from the switcher or the settings: the old shell is thrown away whole, the
// caches are emptied once it is gone, and a new shell is mounted under a new epoch on the next
// animation frame, behind an overlay that stays until the new workspace reports ready (or 15 s).
import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import type { QueryClient } from "@tanstack/react-query";
import { activeCommunity, notifyHostRegistryListeners } from "../../platform/communities";
import { COMMUNITY_SWITCH_TIMEOUT_MS } from "../../directory/membership/gate";
import { CommunitySwitchOverlay } from "../../directory/membership/screens";
import { activateCommunity } from "./activate";
import { clearCommunityCaches } from "../../chat/community/caches";

export interface CommunitySwitch {
  /** Switches to a registered community; an unregistered origin throws and nothing changes. */
  requestCommunitySwitch: (hostOrigin: string) => true;
  /** Key of the shell: a new epoch mounts a new shell. */
  shellEpoch: number;
  /** The shell's workspace readiness; the first true ends the overlay. */
  reportCommunityWorkspaceReady: (ready: boolean) => void;
}

export interface CommunitySwitchProviderProps {
  queryClient: QueryClient;
  children: (api: CommunitySwitch) => ReactNode;
}

export function CommunitySwitchProvider({ queryClient, children }: CommunitySwitchProviderProps) {
  const [shellEpoch, setShellEpoch] = useState(0);
  const [switching, setSwitching] = useState(false);
  const [awaiting, setAwaiting] = useState(false);
  // Grows with every request, so a request while one is running starts again.
  const [request, setRequest] = useState(0);

  const requestCommunitySwitch = useCallback((hostOrigin: string): true => {
    activateCommunity(hostOrigin);
    setAwaiting(true);
    setSwitching(true);
    setRequest((n) => n + 1);
    return true;
  }, []);

  // While switching there is no shell to report; a report can only come from the new one.
  const reportCommunityWorkspaceReady = useCallback((ready: boolean) => {
    if (ready) setAwaiting(false);
  }, []);

  // After the render without a shell: empty the caches, then the next frame mounts the new shell
  // and tells the registry's readers above the shell about the new community.
  useEffect(() => {
    if (!switching) return;
    clearCommunityCaches(queryClient);
    const frame = requestAnimationFrame(() => {
      setShellEpoch((epoch) => epoch + 1);
      setSwitching(false);
      notifyHostRegistryListeners();
    });
    return () => cancelAnimationFrame(frame);
  }, [switching, request, queryClient]);

  useEffect(() => {
    if (!awaiting) return;
    const timer = setTimeout(() => setAwaiting(false), COMMUNITY_SWITCH_TIMEOUT_MS);
    return () => clearTimeout(timer);
  }, [awaiting, request]);

  const api = useMemo(
    () => ({ requestCommunitySwitch, shellEpoch, reportCommunityWorkspaceReady }),
    [requestCommunitySwitch, shellEpoch, reportCommunityWorkspaceReady],
  );

  return (
    <>
      {switching ? null : children(api)}
      {switching || awaiting ? (
        <div data-testid="community-switch-loading">
          <CommunitySwitchOverlay communityHost={activeCommunity().host} reconnecting />
        </div>
      ) : null}
    </>
  );
}
