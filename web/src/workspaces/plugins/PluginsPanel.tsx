import { ChevronDown, ChevronRight, Search } from "lucide-react";
import { cn } from "../../platform/ui/cn";
import { MARKETPLACE_ACCENT, PLUGIN_CATALOG, PLUGIN_CATEGORIES, listedPlugins, pluginSections, type MarketplacePlugin } from "./catalog";
import { PluginCard } from "./PluginCard";
import { PluginCredentialsForm } from "./PluginCredentialsForm";
import { PluginMark } from "./PluginMark";
import type { MarketplaceModel } from "./useMarketplace";

const STRIP_MARKS = 5;
const STRIP_PLACEHOLDERS = 4;

/** The marks of the added plugins (or the first catalogue entries) and how many are added. */
function InstalledStrip({ installed }: { installed: readonly string[] }) {
  const added = PLUGIN_CATALOG.filter((p) => installed.includes(p.id));
  const ordered = installed.map((id) => added.find((p) => p.id === id)).filter((p): p is MarketplacePlugin => p !== undefined);
  const marks = ordered.length > 0 ? ordered.slice(0, STRIP_MARKS) : PLUGIN_CATALOG.slice(0, STRIP_PLACEHOLDERS);
  return (
    <div data-testid="plugins-installed-strip" className="flex items-center gap-3 rounded-xl border border-border bg-card px-3 py-2 text-sm">
      <span className="flex -space-x-2">
        {marks.map((p) => (
          <PluginMark key={p.id} plugin={p} className="h-7 w-7 rounded-md text-[10px] ring-2 ring-card" />
        ))}
      </span>
      <span className="flex-1 text-muted-foreground">
        <span data-testid="plugins-installed-count" className="font-semibold text-foreground">
          {added.length}
        </span>
        {" installed"}
        {" · "}
        <span data-testid="plugins-private-count" className="font-semibold text-foreground">
          {added.filter((p) => p.private).length}
        </span>
        {" private"}
      </span>
      <ChevronRight className="h-4 w-4 text-muted-foreground" aria-hidden="true" />
    </div>
  );
}

function CategoryPills({ category, onChoose }: { category: string; onChoose: (id: string) => void }) {
  return (
    <div data-testid="plugins-category-pills" role="group" aria-label="Plugin categories" className="flex flex-wrap gap-2">
      {PLUGIN_CATEGORIES.map((c) => {
        const chosen = c.id === category;
        return (
          <button
            key={c.id}
            type="button"
            data-testid={`plugins-pill-${c.id}`}
            aria-pressed={chosen}
            onClick={() => onChoose(c.id)}
            className={cn(
              "inline-flex h-7 items-center gap-1 rounded-full border px-3 text-xs font-medium",
              chosen ? "border-transparent text-white" : "border-border bg-background text-foreground hover:bg-accent",
            )}
            style={chosen ? { backgroundColor: MARKETPLACE_ACCENT } : undefined}
          >
            {c.label}
            {c.id === "more" && <ChevronDown className="h-3 w-3" aria-hidden="true" />}
          </button>
        );
      })}
    </div>
  );
}

/** The plugins tab: added strip, search, category pills, the error, the credentials form, the sections. */
export function PluginsPanel({ model }: { model: MarketplaceModel }) {
  const sections = pluginSections(model.category, model.search);
  const nothingListed = listedPlugins(model.category, model.search).length === 0;
  const formPlugin = PLUGIN_CATALOG.find((p) => p.id === model.formId);
  return (
    <div data-testid="plugins-plugins-panel" role="tabpanel" className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto p-5">
      <InstalledStrip installed={model.installed} />
      <label className="relative block">
        <Search className="pointer-events-none absolute top-1/2 left-3 h-4 w-4 -translate-y-1/2 text-muted-foreground" aria-hidden="true" />
        <input
          type="search"
          data-testid="plugins-search"
          placeholder="Search plugins"
          aria-label="Search plugins"
          value={model.search}
          onChange={(event) => model.setSearch(event.target.value)}
          className="h-9 w-full rounded-md border border-border bg-background pr-3 pl-9 text-sm text-foreground"
        />
      </label>
      <CategoryPills category={model.category} onChoose={model.setCategory} />
      {model.error && (
        <p data-testid={`plugins-${model.error.pluginId}-error`} role="alert" className="text-sm text-destructive">
          {model.error.text}
        </p>
      )}
      {formPlugin && (
        <PluginCredentialsForm
          plugin={formPlugin}
          values={model.values}
          busy={model.busyId === formPlugin.id}
          onChange={model.setValue}
          onSubmit={model.submitCredentials}
          onCancel={model.closeForm}
        />
      )}
      {sections.map((section) => (
        <section key={section.id} data-testid={`plugins-section-${section.id}`} aria-label={section.label} className="flex flex-col gap-2">
          <header className="flex items-center justify-between">
            <h3 className="text-sm font-semibold text-foreground">{section.label}</h3>
            <button
              type="button"
              className="text-xs font-medium"
              style={{ color: MARKETPLACE_ACCENT }}
              onClick={() => model.setCategory(section.id)}
            >
              View all
            </button>
          </header>
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
            {section.plugins.map((plugin) => (
              <PluginCard
                key={plugin.id}
                plugin={plugin}
                installed={model.installed.includes(plugin.id)}
                busy={model.busyId === plugin.id}
                onConnect={model.connect}
                onDisconnect={model.disconnect}
              />
            ))}
          </div>
        </section>
      ))}
      {nothingListed && (
        <p data-testid="plugins-empty" className="py-8 text-center text-sm text-muted-foreground">
          No plugins match your search.
        </p>
      )}
    </div>
  );
}
