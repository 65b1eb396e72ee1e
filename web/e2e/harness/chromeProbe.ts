// Test-only mounts of the window chrome and of the updates panel, as the shell and the settings
// place them.
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { AppFrame, ShellContentFrame } from "../../src/platform/AppFrame";
import { TopChrome } from "../../src/platform/AppTopChrome";
import { UpdatesPanel } from "../../src/directory/settings/UpdatesPanel";

function mount(element: ReturnType<typeof createElement>): void {
  const host = document.createElement("div");
  document.body.append(host);
  createRoot(host).render(element);
}

export function mountWindowChrome(): void {
  mount(createElement(AppFrame, null, createElement(TopChrome), createElement(ShellContentFrame, null, "content")));
}

export function mountUpdatesPanel(): void {
  mount(createElement(UpdatesPanel));
}
