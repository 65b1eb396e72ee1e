import { Check } from "lucide-react";
import { Button } from "../../platform/ui/Button";
import { isMarketplaceConnector, type MarketplacePlugin } from "./catalog";
import { PluginMark } from "./PluginMark";

export interface PluginCardProps {
  plugin: MarketplacePlugin;
  installed: boolean;
  busy: boolean;
  onConnect: (plugin: MarketplacePlugin) => void;
  onDisconnect: (plugin: MarketplacePlugin) => void;
}

export function PluginCard({ plugin, installed, busy, onConnect, onDisconnect }: PluginCardProps) {
  const connector = isMarketplaceConnector(plugin.connector);
  return (
    <article
      data-testid={`plugin-card-${plugin.id}`}
      data-installed={installed ? "true" : "false"}
      className="flex items-start gap-3 rounded-xl border border-border bg-card p-3 text-card-foreground"
    >
      <PluginMark plugin={plugin} />
      <div className="min-w-0 flex-1">
        <h4 className="truncate text-sm font-semibold">{plugin.name}</h4>
        <p className="line-clamp-2 text-xs text-muted-foreground">{plugin.description}</p>
      </div>
      <div className="flex shrink-0 flex-col items-end gap-1">
        {installed ? (
          <>
            <span data-testid={`plugin-added-${plugin.id}`} className="inline-flex items-center gap-1 text-xs font-medium text-green-600 dark:text-green-400">
              <Check className="h-3.5 w-3.5" aria-hidden="true" />
              Added
            </span>
            {connector && (
              <Button
                size="sm"
                variant="outline"
                data-testid={`plugin-disconnect-${plugin.id}`}
                disabled={busy}
                onClick={() => onDisconnect(plugin)}
              >
                {busy ? "Removing…" : "Disconnect"}
              </Button>
            )}
          </>
        ) : (
          <Button size="sm" variant="outline" data-testid={`plugin-add-${plugin.id}`} disabled={busy} onClick={() => onConnect(plugin)}>
            {busy ? "Opening…" : connector ? "Connect" : "Add"}
          </Button>
        )}
      </div>
    </article>
  );
}
