import { createPortal } from "react-dom";
import { Bot, Plug, X } from "lucide-react";
import { useServiceConfig } from "../../shell/communitySwitch/hooks";
import { cn } from "../../platform/ui/cn";
import { useBackdropDismiss } from "../../platform/ui/backdropDismiss";
import { useEscapeKey } from "../../platform/ui/escapeKey";
import { BOT_STUBS, MARKETPLACE_ACCENT } from "./catalog";
import { PluginsPanel } from "./PluginsPanel";
import { useMarketplace, type MarketplaceTab } from "./useMarketplace";

export interface PluginsMarketplaceProps {
  open: boolean;
  onClose: () => void;
  /** The member's public key, or none when nobody is signed in. */
  pubkey?: string | null;
}

const TABS: { id: MarketplaceTab; label: string; Icon: typeof Plug }[] = [
  { id: "plugins", label: "Plugins", Icon: Plug },
  { id: "bots", label: "Bots", Icon: Bot },
];

function BotsPanel() {
  return (
    <div data-testid="plugins-bots-panel" role="tabpanel" className="flex flex-col gap-4 overflow-y-auto p-5">
      <p className="text-sm text-muted-foreground">Bot catalog stubs — install paths stay on the Bots sidebar for now.</p>
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
        {BOT_STUBS.map((bot) => (
          <div key={bot.id} data-testid={`bot-stub-${bot.id}`} className="rounded-xl border border-border bg-card p-3 text-card-foreground">
            <h4 className="text-sm font-semibold">{bot.name}</h4>
            <p className="text-xs text-muted-foreground">{bot.description}</p>
          </div>
        ))}
      </div>
    </div>
  );
}

function MarketplaceDialog({ onClose, tenantUrl, pubkey }: { onClose: () => void; tenantUrl: string; pubkey?: string | null }) {
  const model = useMarketplace({ tenantUrl, pubkey });

  useEscapeKey(onClose);

  const backdrop = useBackdropDismiss(onClose);

  return (
    <div data-testid="plugins-modal-overlay" className="fixed inset-0 z-[1000] flex items-center justify-center bg-black/50" {...backdrop}>
      <div
        data-testid="plugins-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="plugins-modal-title"
        className="flex flex-col overflow-hidden rounded-2xl border border-border bg-background text-foreground shadow-2xl"
        style={{ width: "min(920px, 94vw)", height: "min(720px, 92vh)" }}
      >
        <header className="flex items-center gap-4 border-b border-border px-5 py-3">
          <h2 id="plugins-modal-title" className="text-base font-semibold">
            Plugins
          </h2>
          <div data-testid="plugins-modal-tabs" role="tablist" aria-label="Plugins or Bots" className="flex gap-1">
            {TABS.map(({ id, label, Icon }) => {
              const selected = model.tab === id;
              return (
                <button
                  key={id}
                  type="button"
                  role="tab"
                  data-testid={`plugins-tab-${id}`}
                  aria-selected={selected}
                  onClick={() => model.setTab(id)}
                  className={cn(
                    "inline-flex h-8 items-center gap-1.5 rounded-md px-3 text-sm font-medium",
                    selected ? "text-white" : "text-muted-foreground hover:bg-accent",
                  )}
                  style={selected ? { backgroundColor: MARKETPLACE_ACCENT } : undefined}
                >
                  <Icon className="h-4 w-4" aria-hidden="true" />
                  {label}
                </button>
              );
            })}
          </div>
          <button
            type="button"
            data-testid="plugins-modal-close"
            aria-label="Close"
            onClick={onClose}
            className="ml-auto inline-flex h-8 w-8 items-center justify-center rounded-md text-muted-foreground hover:bg-accent"
          >
            <X className="h-4 w-4" aria-hidden="true" />
          </button>
        </header>
        {model.tab === "plugins" ? <PluginsPanel model={model} /> : <BotsPanel />}
      </div>
    </div>
  );
}

/**
 * The plugins marketplace, over everything else in the document body. Each opening, and each
 * change of community or member while open, starts it afresh.
 */
export function PluginsMarketplace({ open, onClose, pubkey }: PluginsMarketplaceProps) {
  const tenantUrl = useServiceConfig()?.tenantUrl ?? "";
  if (!open) return null;
  return createPortal(
    <MarketplaceDialog key={`${tenantUrl}\n${pubkey ?? ""}`} onClose={onClose} tenantUrl={tenantUrl} pubkey={pubkey} />,
    document.body,
  );
}
