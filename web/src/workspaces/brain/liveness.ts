// Whether the community's relay is up, by its HTTP liveness route: the sidebar's status word and the
// settings view read it. An unreachable relay is simply not live.
import { useQuery } from "@tanstack/react-query";
import { httpOriginOf, probeUrl, type ServiceConfig } from "../../platform/serviceConfig";
import { appQueryClient } from "../../shell/queryClient";

export const RELAY_LIVENESS_INTERVAL_MS = 10_000;

/** GET "<origin>/_liveness" within 2,500 ms: true exactly for a 2xx answer. */
export function fetchRelayLiveness(origin: string): Promise<boolean> {
  return probeUrl(`${origin}/_liveness`);
}

export const relayLivenessKey = (origin: string) => ["relay-liveness", origin] as const;

/** The relay's liveness, asked again every 10 s while the caller is mounted; nothing is asked without a relay. */
export function useRelayLiveness(config: Pick<ServiceConfig, "tenantUrl"> | null) {
  const tenantUrl = config?.tenantUrl.trim() ?? "";
  const origin = httpOriginOf(tenantUrl);
  return useQuery(
    {
      queryKey: relayLivenessKey(origin),
      queryFn: () => fetchRelayLiveness(origin),
      refetchInterval: RELAY_LIVENESS_INTERVAL_MS,
      enabled: tenantUrl !== "",
    },
    appQueryClient,
  );
}
