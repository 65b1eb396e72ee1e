// Which registered communities the member may switch to: a community on this computer always; one
// elsewhere only once its directory says the member is active there.
import { useQueries } from "@tanstack/react-query";
import { directoryContextFor, fetchMyMembership } from "./client";
import type { CommunityHost } from "../platform/communities";
import { isRemoteTenant } from "../platform/serviceConfig";

export const MEMBERSHIP_FRESH_MS = 60_000;

export function registeredHostMembershipKey(pubkey: string | null | undefined, hostOrigin: string) {
  return ["registered-host-membership", pubkey ?? null, hostOrigin] as const;
}

/** True only for an active member; any other answer and any failure is false. */
export async function isActiveMemberOf(pubkey: string, host: CommunityHost): Promise<boolean> {
  try {
    const member = await fetchMyMembership(directoryContextFor(pubkey, host.tenantUrl));
    return member?.appStatus === "active";
  } catch {
    return false;
  }
}

export function useRegisteredHostMemberships(pubkey: string | null | undefined, hosts: readonly CommunityHost[]): CommunityHost[] {
  const key = pubkey?.trim() ?? "";
  const answers = useQueries({
    queries: hosts.map((host) => ({
      queryKey: registeredHostMembershipKey(pubkey, host.hostOrigin),
      queryFn: () => isActiveMemberOf(key, host),
      enabled: key !== "" && isRemoteTenant(host.tenantUrl),
      retry: false,
      staleTime: MEMBERSHIP_FRESH_MS,
    })),
  });
  return hosts.filter((host, i) => !isRemoteTenant(host.tenantUrl) || answers[i]?.data === true);
}
