import { lazy, Suspense, useState } from "react";
import { PluginsSidebarButton } from "./PluginsSidebarButton";

const PluginsMarketplace = lazy(() => import("./PluginsMarketplace").then((m) => ({ default: m.PluginsMarketplace })));

/** The sidebar footer's plugins entry: the button, and the marketplace it opens (loaded on its first opening). */
export function PluginsSidebarEntry({ pubkey }: { pubkey?: string | null }) {
  const [marketOpen, setMarketOpen] = useState(false);
  return (
    <>
      <PluginsSidebarButton onClick={() => setMarketOpen(true)} />
      {marketOpen ? (
        <Suspense fallback={null}>
          <PluginsMarketplace open onClose={() => setMarketOpen(false)} pubkey={pubkey} />
        </Suspense>
      ) : null}
    </>
  );
}
