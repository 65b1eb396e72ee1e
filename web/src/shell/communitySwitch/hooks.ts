import { useCallback, useMemo, useSyncExternalStore } from "react";
import {
  getHostRegistry,
  registerCommunity,
  removeCommunity,
  subscribeHostRegistry,
  switchCommunityNotify,
  type CommunityHost,
  type CommunityInput,
  type HostRegistry,
  type SwitchOptions,
} from "../../platform/communities";
import { resolveServiceConfig, type ServiceConfig } from "../../platform/serviceConfig";

// Before the page runs in a window there is no registry to read.
const NO_REGISTRY = JSON.stringify({ hosts: [], activeHostOrigin: "" } satisfies HostRegistry);

const registryText = () => JSON.stringify(getHostRegistry());
const noRegistryText = () => NO_REGISTRY;

export interface HostRegistryView extends HostRegistry {
  activeHost: CommunityHost | null;
  /** The active host's relay URL, "" when there is none. */
  activeTenantUrl: string;
  register: (input: CommunityInput) => CommunityHost;
  switchTo: (hostOrigin: string) => CommunityHost;
  remove: (hostOrigin: string, options?: SwitchOptions) => HostRegistry;
}

/** The community registry; the view renders again when a change is announced to its listeners. */
export function useHostRegistry(): HostRegistryView {
  const text = useSyncExternalStore(subscribeHostRegistry, registryText, noRegistryText);
  const registry = useMemo(() => JSON.parse(text) as HostRegistry, [text]);
  const register = useCallback((input: CommunityInput) => registerCommunity(input), []);
  const switchTo = useCallback((origin: string) => switchCommunityNotify(origin), []);
  const remove = useCallback((origin: string, options?: SwitchOptions) => removeCommunity(origin, options), []);
  const activeHost = registry.hosts.find((h) => h.hostOrigin === registry.activeHostOrigin) ?? registry.hosts[0] ?? null;
  return { ...registry, activeHost, activeTenantUrl: activeHost?.tenantUrl ?? "", register, switchTo, remove };
}

/** The active community's service URLs, computed again only when its relay URL changes; null without one. */
export function useServiceConfig(): ServiceConfig | null {
  const { activeTenantUrl } = useHostRegistry();
  return useMemo(() => (activeTenantUrl === "" ? null : resolveServiceConfig(activeTenantUrl)), [activeTenantUrl]);
}
