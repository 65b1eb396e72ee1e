import { lazy, Suspense, useState } from "react";
import { isNativeShell } from "../../platform/bridge";
import { PluginsSidebarButton } from "../../workspaces/plugins/PluginsSidebarButton";
import { SidebarUpdateItem } from "./SidebarUpdateItem";

const PluginsMarketplace = lazy(() => import("../../workspaces/plugins/PluginsMarketplace").then((m) => ({ default: m.PluginsMarketplace })));

/** The update notice (desktop program only) and the way into the plugins marketplace. */
export function SidebarFooter({ pubkey }: { pubkey?: string | null }) {
  const [marketOpen, setMarketOpen] = useState(false);
  return (
    <div data-testid="sidebar-plugins-footer" className="space-y-1 px-2 py-1.5">
      {isNativeShell() ? <SidebarUpdateItem /> : null}
      <PluginsSidebarButton onClick={() => setMarketOpen(true)} />
      {marketOpen ? (
        <Suspense fallback={null}>
          <PluginsMarketplace open onClose={() => setMarketOpen(false)} pubkey={pubkey} />
        </Suspense>
      ) : null}
    </div>
  );
}
