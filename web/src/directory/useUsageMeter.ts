// The member's AI usage for the profile card: the directory's summary of this window's session,
// asked again at least every 30 s.
import { useQuery } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { directoryContextFor, fetchUsageSummary, type UsageSummary } from "./client";
import { aiSessionDrainedPercent, aiSessionStartedAt } from "../shell/sidebar/usage";

export const USAGE_TICK_MS = 30_000;
export const USAGE_FRESH_MS = 15_000;
export const USAGE_REFETCH_MS = 60_000;

export interface UsageMeter {
  data: UsageSummary | undefined;
  isLoading: boolean;
  isError: boolean;
  sessionStartedAt: number;
  sessionDrainedPercent: number;
  liveDurationMs: number | undefined;
}

interface Session {
  startedAt: number;
  drained: number;
  tick: number;
  /** When the session was last read: the live duration moves on with each tick. */
  readAt: number;
}

function readSession(tick: number): Session {
  const now = Date.now();
  return { startedAt: aiSessionStartedAt(now), drained: aiSessionDrainedPercent(), tick, readAt: now };
}

/** The summary's session length, else the time since the session began (never below 0). */
export function liveDurationMs(summary: UsageSummary | undefined, startedAt: number | undefined, now: number): number | undefined {
  const reported = summary?.session?.durationMs;
  if (typeof reported === "number" && Number.isFinite(reported)) return reported;
  if (startedAt === undefined) return undefined;
  return Math.max(0, now - startedAt);
}

export function useUsageMeter(
  directoryUrl: string | null | undefined,
  communityHost: string | null | undefined,
  pubkey: string | null | undefined,
  enabled: boolean,
): UsageMeter {
  const [session, setSession] = useState<Session>(() => readSession(0));
  const [wasEnabled, setWasEnabled] = useState(enabled);
  // Turning on reads the session again (another view may have changed it meanwhile).
  if (enabled !== wasEnabled) {
    setWasEnabled(enabled);
    if (enabled) setSession((s) => readSession(s.tick));
  }
  useEffect(() => {
    if (!enabled) return;
    const timer = setInterval(() => {
      setSession((s) => ({ ...s, drained: aiSessionDrainedPercent(), tick: s.tick + 1, readAt: Date.now() }));
    }, USAGE_TICK_MS);
    return () => clearInterval(timer);
  }, [enabled]);

  const key = pubkey ?? "";
  const query = useQuery({
    queryKey: ["usage-summary", directoryUrl, communityHost, pubkey, session.startedAt, session.drained, session.tick],
    enabled: enabled && key !== "",
    queryFn: () =>
      fetchUsageSummary(
        { ...directoryContextFor(key), directoryHttpUrl: directoryUrl ?? "", communityHost: communityHost ?? "" },
        { sessionStartedAt: session.startedAt, sessionDrainedPercent: session.drained },
      ),
    staleTime: USAGE_FRESH_MS,
    refetchInterval: USAGE_REFETCH_MS,
    retry: false,
  });
  return {
    data: query.data,
    isLoading: query.isLoading,
    isError: query.isError,
    sessionStartedAt: session.startedAt,
    sessionDrainedPercent: session.drained,
    liveDurationMs: liveDurationMs(query.data, session.startedAt, session.readAt),
  };
}
