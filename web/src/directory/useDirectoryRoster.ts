// The active community's roster from its directory; while it is not answering (after a failure or
// a switch), the last rows seen for this member, or for anyone in the same community.
import { useQuery } from "@tanstack/react-query";
import { useEffect, useMemo } from "react";
import { communitySessionKey } from "../chat/community/keys";
import { useServiceConfig } from "../shell/communitySwitch/hooks";
import { storeRosterRows } from "../chat/community/rosterCache";
import type { RosterMember } from "../chat/memberLabels";
import { directoryContextFor, fetchRoster, type Member } from "./client";
import { ROSTER_STALE_MS, rosterQueryKey, rosterRowsFor, shouldLoadRoster } from "../shell/roster";

export function useDirectoryRoster(pubkey: string | null | undefined, identitySettled = true) {
  const tenantUrl = useServiceConfig()?.tenantUrl ?? "";
  const sessionKey = communitySessionKey(pubkey, tenantUrl);
  const query = useQuery({
    queryKey: rosterQueryKey(pubkey, tenantUrl),
    queryFn: () => fetchRoster(directoryContextFor(pubkey, tenantUrl)),
    enabled: shouldLoadRoster(pubkey, identitySettled, tenantUrl),
    retry: false,
    staleTime: ROSTER_STALE_MS,
  });
  const live = query.data;
  useEffect(() => {
    if (live && sessionKey !== null) storeRosterRows(sessionKey, live);
  }, [live, sessionKey]);
  // Cached rows are the fields the roster cache keeps; a live answer is whole members. One array per
  // answer, so the rows' labels and the panels' effects see a new list only when the rows change.
  const data = useMemo(() => rosterRowsFor(live, sessionKey, tenantUrl), [live, sessionKey, tenantUrl]) as
    | Member[]
    | RosterMember[]
    | undefined;
  return { ...query, data, live: live !== undefined };
}
