// Test-only mounts of the plugins marketplace (with its sidebar button) and of the appearance
// applier; the marketplace's open state and member key are reachable through window.plugins.
import { createElement, Fragment, useState } from "react";
import { createRoot } from "react-dom/client";
import { PluginsMarketplace, PluginsSidebarButton } from "../../src/workspaces/plugins";
import { AppearanceApplier } from "../../src/shell/appearance";

declare global {
  interface Window {
    plugins?: { close(): void; setPubkey(pubkey: string | null): void };
  }
}

function PluginsProbe({ initialPubkey }: { initialPubkey: string | null }) {
  const [open, setOpen] = useState(true);
  const [pubkey, setPubkey] = useState(initialPubkey);
  window.plugins = { close: () => setOpen(false), setPubkey };
  return createElement(
    Fragment,
    null,
    createElement(PluginsSidebarButton, { onClick: () => setOpen(true) }),
    createElement(PluginsMarketplace, { open, onClose: () => setOpen(false), pubkey }),
  );
}

function mount(element: ReturnType<typeof createElement>): void {
  const host = document.createElement("div");
  document.body.append(host);
  createRoot(host).render(element);
}

export function mountPlugins(pubkey: string | null): void {
  mount(createElement(PluginsProbe, { initialPubkey: pubkey }));
}

export function mountAppearance(): void {
  mount(createElement(AppearanceApplier));
}
