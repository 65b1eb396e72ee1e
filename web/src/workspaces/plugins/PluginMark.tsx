import { cn } from "../../platform/ui/cn";
import type { MarketplacePlugin } from "./catalog";

/** The plugin's letters in white on a rounded square of its colour. */
export function PluginMark({ plugin, className }: { plugin: Pick<MarketplacePlugin, "mark" | "accent">; className?: string }) {
  return (
    <span
      aria-hidden="true"
      className={cn("inline-flex h-10 w-10 shrink-0 items-center justify-center rounded-lg text-sm font-semibold text-white", className)}
      style={{ backgroundColor: plugin.accent }}
    >
      {plugin.mark}
    </span>
  );
}
