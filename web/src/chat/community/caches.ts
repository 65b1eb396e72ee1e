// What a change of community empties: every query, the seed channel map, the notified message ids,
// and the in-memory caches of later modules that register themselves here. The session snapshots
// and the roster cache stay: they let a member who comes back see the community at once.
import type { QueryClient } from "@tanstack/react-query";
import { clearNotifiedIds } from "../notifiedIds";
import { clearSeedRelayChannelMap } from "../seedRelayChannels";

const clearers = new Set<() => void>();

/**
 * Adds a cache to empty on every change of community (once, however often it is added); returns
 * its removal. A module that keeps one community's data in memory registers itself when loaded.
 */
export function onCommunityCachesCleared(clear: () => void): () => void {
  clearers.add(clear);
  return () => {
    clearers.delete(clear);
  };
}

export function clearCommunityCaches(queryClient: QueryClient): void {
  queryClient.removeQueries();
  clearSeedRelayChannelMap();
  clearNotifiedIds();
  for (const clear of [...clearers]) clear();
}
