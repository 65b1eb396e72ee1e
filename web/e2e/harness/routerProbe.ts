// A test-only mount of the hash router: the route it reads is shown as JSON, and its navigate and
// closeSettings are reachable from the test through window.router.
import { createElement, useEffect } from "react";
import { createRoot } from "react-dom/client";
import { useHashRouter, type HashRouter } from "../../src/platform/hashRouter";

declare global {
  interface Window {
    router?: Pick<HashRouter, "navigate" | "closeSettings">;
  }
}

function RouterProbe() {
  const { route, pathname, navigate, closeSettings } = useHashRouter();
  useEffect(() => {
    window.router = { navigate, closeSettings };
  }, [navigate, closeSettings]);
  return createElement("pre", { "data-testid": "router-state" }, JSON.stringify({ pathname, route }));
}

export function mountRouterProbe(): void {
  const host = document.createElement("div");
  document.body.append(host);
  createRoot(host).render(createElement(RouterProbe));
}
