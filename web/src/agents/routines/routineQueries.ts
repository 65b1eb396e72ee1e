// The cached skills and routines: their query keys, the routines list's query, and the refresh
// after a change. Every change refreshes every routines list, whichever screen made it, so the
// settings panel and the desk's lists never disagree.
import { useQuery, type QueryClient } from "@tanstack/react-query";
import { DEFAULT_BOT_SLUG, fetchRoutines, type DirectoryContext, type Routine } from "../../directory/client";

export const ROUTINES_QUERY = "host-routines";
export const SKILLS_QUERY = "bot-skills";
export const ROUTINES_LIST_STALE_MS = 30_000;

export const settingsSkillsQueryKey = (pubkey: string, tenantUrl: string) => [SKILLS_QUERY, pubkey, tenantUrl, DEFAULT_BOT_SLUG] as const;
export const settingsRoutinesQueryKey = (pubkey: string, tenantUrl: string) => [ROUTINES_QUERY, pubkey, tenantUrl, DEFAULT_BOT_SLUG] as const;

export const botRoutinesQueryKey = (directoryHttpUrl: string, communityHost: string, pubkey: string, botSlug: string) =>
  [ROUTINES_QUERY, directoryHttpUrl, communityHost, pubkey, botSlug] as const;

/** After a successful change: every routines query, and with `skills` every skills query. */
export function refreshRoutineQueries(queryClient: QueryClient, { skills = false }: { skills?: boolean } = {}): Promise<void> {
  const routines = queryClient.invalidateQueries({ queryKey: [ROUTINES_QUERY] });
  return skills ? Promise.all([routines, queryClient.invalidateQueries({ queryKey: [SKILLS_QUERY] })]).then(() => undefined) : routines;
}

export interface BotRoutinesTarget {
  directoryHttpUrl: string;
  communityHost: string;
  /** The member's key; no key, no query. */
  pubkey: string | null | undefined;
  botSlug: string;
}

export function routinesContext({ directoryHttpUrl, communityHost, pubkey }: BotRoutinesTarget): DirectoryContext {
  const ctx: DirectoryContext = { directoryHttpUrl, communityHost };
  if (pubkey) ctx.pubkey = pubkey;
  return ctx;
}

/** The bot's routines for the desk's lists: fresh for 30 s, never retried (a failure shows at once). */
export function useBotRoutines(target: BotRoutinesTarget) {
  const pubkey = target.pubkey ?? "";
  return useQuery<Routine[]>({
    queryKey: botRoutinesQueryKey(target.directoryHttpUrl, target.communityHost, pubkey, target.botSlug),
    queryFn: () => fetchRoutines(routinesContext(target), target.botSlug),
    enabled: pubkey !== "",
    staleTime: ROUTINES_LIST_STALE_MS,
    retry: false,
  });
}
