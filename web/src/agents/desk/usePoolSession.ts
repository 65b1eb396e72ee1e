// The pool desk in the page's query cache: asked for once per key, fresh for a minute, asked again
// when the window regains focus, retried on the pool's schedule.
import { useQuery, type UseQueryResult } from "@tanstack/react-query";
import {
  POOL_SESSION_STALE_MS,
  poolSessionQueryKey,
  poolSessionRetry,
  poolSessionRetryDelay,
  requestPoolSession,
  type PoolSession,
} from "./poolSession";

export interface PoolSessionOptions {
  botInstanceId?: string | null;
  accountScoped?: boolean;
  shared?: boolean;
}

export function usePoolSession(
  directoryHttpUrl: string,
  memberPubkey: string | null | undefined,
  communityHost: string,
  botId: string | null | undefined,
  enabled: boolean,
  { botInstanceId, accountScoped = false, shared = false }: PoolSessionOptions = {},
): UseQueryResult<PoolSession, Error> {
  const key = memberPubkey ?? "";
  const bot = botId ?? "";
  return useQuery<PoolSession, Error>({
    queryKey: poolSessionQueryKey(directoryHttpUrl, key, communityHost, { accountScoped, botId: bot, botInstanceId, shared }),
    queryFn: () => requestPoolSession({ directoryHttpUrl, memberPubkey: key, communityHost, botId: bot, botInstanceId, shared }),
    enabled: enabled && key !== "" && bot !== "",
    staleTime: POOL_SESSION_STALE_MS,
    refetchOnWindowFocus: true,
    retry: poolSessionRetry,
    retryDelay: poolSessionRetryDelay,
  });
}
