// The community's bots as its directory lists them: their display names feed the bot name cache,
// and a name the member gave a bot in this community is shared with the directory once (per
// community, bot and name), so the other members see it too.
import { useEffect } from "react";
import { useQuery, useQueryClient, type UseQueryResult } from "@tanstack/react-query";
import { isRemoteTenant } from "../platform/serviceConfig";
import { directoryContextFor, fetchDirectoryBots, putBotDisplayName, type DirectoryBot } from "./client";
import { canonicalBotId, rememberBotDisplayName, rememberDirectoryBotNames } from "../chat/botNames";
import { ownBotProfiles } from "../chat/botProfiles";
import { isAgentAliasOrMachineId } from "../chat/conversationEntry";

export const DIRECTORY_BOTS_STALE_MS = 15_000;

/** Renames already sent (or under way): "<community>\n<bot>\n<name>". */
const sentRenames = new Set<string>();

/** Forgets the renames sent (tests). */
export function forgetSentBotRenames(): void {
  sentRenames.clear();
}

const lower = (text: string | null | undefined) => (text ?? "").trim().toLowerCase();

/** The directory bot of a canonical id, by id or slug (every alias of the built-in agent is "ostra"). */
function directoryBotFor(bots: readonly DirectoryBot[], botId: string): DirectoryBot | undefined {
  return bots.find((bot) => lower(bot.id) === botId || lower(bot.slug) === botId);
}

/** The renames to share: each bot's own name in this community, by canonical id, that the directory does not show yet. */
export function pendingBotRenames(bots: readonly DirectoryBot[]): { botId: string; name: string }[] {
  const renames = new Map<string, string>();
  for (const [id, profile] of Object.entries(ownBotProfiles())) {
    const name = (profile.name ?? "").trim();
    if (name === "" || isAgentAliasOrMachineId(name)) continue;
    renames.set(canonicalBotId(id), name);
  }
  return [...renames]
    .filter(([botId, name]) => directoryBotFor(bots, botId)?.displayName?.trim() !== name)
    .map(([botId, name]) => ({ botId, name }));
}

/** The directory's bots of the community at the tenant URL (a remote one, with a key). */
export function useDirectoryBots(pubkey: string | null | undefined, tenantUrl: string): UseQueryResult<DirectoryBot[]> {
  const queryClient = useQueryClient();
  const ctx = directoryContextFor(pubkey, tenantUrl);
  const key = (pubkey ?? "").trim();
  const queryKey = ["directory-bots", ctx.communityHost, key] as const;
  const query = useQuery({
    queryKey,
    queryFn: () => fetchDirectoryBots(ctx),
    enabled: key !== "" && ctx.directoryHttpUrl.trim() !== "" && isRemoteTenant(tenantUrl),
    retry: false,
    staleTime: DIRECTORY_BOTS_STALE_MS,
  });

  const { data } = query;
  const { communityHost, directoryHttpUrl } = ctx;
  useEffect(() => {
    if (!data) return;
    rememberDirectoryBotNames(data);
    if (key === "") return;
    const target = { directoryHttpUrl, communityHost, pubkey: key };
    for (const { botId, name } of pendingBotRenames(data)) {
      const attempt = `${lower(communityHost)}\n${botId}\n${name}`;
      if (sentRenames.has(attempt)) continue;
      sentRenames.add(attempt);
      putBotDisplayName(target, botId, name).then(
        () => {
          rememberBotDisplayName(botId, name);
          void queryClient.invalidateQueries({ queryKey: ["directory-bots", communityHost, key] });
        },
        () => {
          // Forgotten, so the next run tries again.
          sentRenames.delete(attempt);
        },
      );
    }
  }, [data, key, communityHost, directoryHttpUrl, queryClient]);

  return query;
}
