import { useMemo } from "react";
import { resolveServiceConfig, type ServiceConfig } from "../../platform/serviceConfig";
import { useServiceConfig } from "../../shell/communitySwitch/hooks";

/** The active community's service URLs; the build's own before any registry exists. */
export function useActiveServiceConfig(): ServiceConfig {
  const active = useServiceConfig();
  const fallback = useMemo(() => (active ? null : resolveServiceConfig()), [active]);
  return active ?? fallback!;
}
