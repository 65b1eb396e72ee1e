// The member's own membership of the active community, from its directory.
import { useQuery } from "@tanstack/react-query";
import { LOCAL_AGENT_PUBKEY } from "../../platform/buildConfig";
import { isRemoteTenant } from "../../platform/serviceConfig";
import { directoryContextFor, fetchMyMembership, type Member } from "../client";

export const MEMBERSHIP_STALE_MS = 60_000;

export const membershipQueryKey = (pubkey: string | null | undefined, tenantUrl: string) =>
  ["community-membership", pubkey ?? null, tenantUrl] as const;

export interface CommunityMembership {
  member: Member | null;
  /** The first load is under way. */
  loading: boolean;
  /** Asked and answered, or failed. */
  loaded: boolean;
  error: Error | null;
  refetch: () => void;
  /** When the last successful answer came (ms); 0 before any. */
  dataUpdatedAt: number;
  /** The tenant URL the query is made for. */
  tenantUrl: string;
}

/** Runs only for a key, once the identity has settled, on a remote tenant; never retried. */
export function useCommunityMembership(pubkey: string | null | undefined, identitySettled: boolean, tenantUrl: string): CommunityMembership {
  const enabled = (pubkey ?? "") !== "" && identitySettled && isRemoteTenant(tenantUrl);
  const query = useQuery({
    queryKey: membershipQueryKey(pubkey, tenantUrl),
    queryFn: () => fetchMyMembership(directoryContextFor(pubkey, tenantUrl)),
    enabled,
    retry: false,
    staleTime: MEMBERSHIP_STALE_MS,
  });
  const loading = enabled && query.isPending;
  const { refetch } = query;
  return {
    member: query.data ?? null,
    loading,
    loaded: enabled && !loading,
    error: query.error,
    refetch: () => void refetch(),
    dataUpdatedAt: query.dataUpdatedAt,
    tenantUrl,
  };
}

/** The built-in agent's key on a community with a loopback relay. */
export function builtinAgentPubkey(): Promise<string> {
  return Promise.resolve(LOCAL_AGENT_PUBKEY);
}
