// Test-only: the directory's settings panels mounted one at a time, as the settings view will
// show them, under the page's query client. `window.settingsPanels.mount(name, props)`.
import { createElement, type FunctionComponent } from "react";
import { createRoot, type Root } from "react-dom/client";
import { QueryClientProvider } from "@tanstack/react-query";
import { appQueryClient } from "../../src/shell/queryClient";
import { BrainAccessPanel, HostPluginsPanel, IntegrationsPanel, InvitesPanel } from "../../src/directory/panels";

const PANELS = { invites: InvitesPanel, hostPlugins: HostPluginsPanel, integrations: IntegrationsPanel, brainAccess: BrainAccessPanel } as const;
export type SettingsPanelName = keyof typeof PANELS;

let root: Root | null = null;

function mount(name: SettingsPanelName, props: Record<string, unknown>): void {
  if (!root) {
    const host = document.createElement("div");
    host.className = "p-6 max-w-3xl";
    document.body.append(host);
    root = createRoot(host);
  }
  const panel = PANELS[name] as FunctionComponent<Record<string, unknown>>;
  root.render(createElement(QueryClientProvider, { client: appQueryClient }, createElement(panel, props)));
}

declare global {
  interface Window {
    settingsPanels: { mount: typeof mount };
  }
}

window.settingsPanels = { mount };
