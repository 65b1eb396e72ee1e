import { isBootDebugEnabled, useBootPhases, type BootPhaseEntry } from "../platform/bootPhases";

function markText(entry: BootPhaseEntry, start: number): string {
  const text = `${Math.round(entry.at - start)}ms ${entry.phase}`;
  return entry.detail === undefined ? text : `${text} · ${entry.detail}`;
}

/** The boot timeline over the page, with "?debugBoot=1" in the address; otherwise nothing. */
export function BootDebugOverlay() {
  const entries = useBootPhases();
  if (!isBootDebugEnabled()) return null;
  const start = entries[0]?.at ?? 0;
  return (
    <aside
      data-testid="boot-debug-overlay"
      className="pointer-events-none fixed right-3 bottom-3 z-50 max-w-xs rounded-md bg-black/75 px-3 py-2 font-mono text-xs text-white shadow-lg"
    >
      <h2 className="mb-1 font-semibold">boot timeline</h2>
      <ol>
        {entries.map((entry, index) => (
          <li key={index} data-boot-mark={entry.phase}>
            {markText(entry, start)}
          </li>
        ))}
      </ol>
    </aside>
  );
}
