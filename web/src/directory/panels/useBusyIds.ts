import { useCallback, useState } from "react";

/** Which items have a call under way: `run` marks the id busy until its work has settled. */
export function useBusyIds() {
  const [busy, setBusy] = useState<ReadonlySet<string>>(() => new Set());
  const run = useCallback(async (id: string, work: () => Promise<void>) => {
    setBusy((ids) => new Set(ids).add(id));
    try {
      await work();
    } finally {
      setBusy((ids) => {
        const next = new Set(ids);
        next.delete(id);
        return next;
      });
    }
  }, []);
  return { isBusy: (id: string) => busy.has(id), run };
}
