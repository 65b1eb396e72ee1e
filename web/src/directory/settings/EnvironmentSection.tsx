// Settings → Environment: where the community's chat and computer live, and how they are doing.
import { useState } from "react";
import { resolveAuthRelayUrl } from "../../chat/relayUrls";
import { cn } from "../../platform/ui/cn";
import { CopyButton } from "../panels/CopyButton";
import { relayStatusClass, relayStatusLabel } from "./fixedData";
import { SettingsRow, SettingsSection } from "./layout";
import { useActiveServiceConfig } from "./useActiveServiceConfig";

export interface EnvironmentSectionProps {
  relayConnectionState: string;
  relayConnectionDetail?: string | null;
  relayLiveness: boolean | undefined;
  relayLivenessLoading: boolean;
}

const VALUE = "max-w-[22rem] truncate font-mono text-xs text-foreground";

export function EnvironmentSection({ relayConnectionState, relayConnectionDetail, relayLiveness, relayLivenessLoading }: EnvironmentSectionProps) {
  const config = useActiveServiceConfig();
  const [copyError, setCopyError] = useState<string | null>(null);
  return (
    <>
      <SettingsSection title="Community chat">
        <SettingsRow label="TENANT_URL" description={copyError ?? undefined}>
          <span data-testid="settings-tenant-url" title={config.tenantUrl} className={VALUE}>
            {config.tenantUrl}
          </span>
          <CopyButton text={config.tenantUrl} label="Copy" testId="settings-copy-tenant-url" onError={setCopyError} />
        </SettingsRow>
        <SettingsRow label="Community host" description="Community key used by Host routing and NIP-42.">
          <span data-testid="settings-kavel-host" className={VALUE}>
            {config.kavelPublicHost}
          </span>
        </SettingsRow>
        <SettingsRow label="Auth Host tag" description="NIP-42 Host URL sent during authentication.">
          <span data-testid="settings-auth-relay-url" className={VALUE}>
            {resolveAuthRelayUrl(config.tenantUrl)}
          </span>
        </SettingsRow>
        <SettingsRow label="Host liveness">
          <span
            data-testid="settings-relay-liveness"
            className={cn("text-sm", relayLivenessLoading ? "text-muted-foreground" : relayLiveness ? "text-emerald-500" : "text-destructive")}
          >
            {relayLivenessLoading ? "Checking…" : relayLiveness ? "Reachable" : "Unreachable"}
          </span>
        </SettingsRow>
        <SettingsRow label="Chat session">
          <span data-testid="settings-relay-status" className={cn("text-sm", relayStatusClass(relayConnectionState))}>
            {relayStatusLabel(relayConnectionState, relayConnectionDetail)}
          </span>
        </SettingsRow>
      </SettingsSection>
      <SettingsSection title="Computer">
        <SettingsRow label="HARNESS_HTTP_URL">
          <span data-testid="settings-harness-url" title={config.harnessHttpUrl} className={VALUE}>
            {config.harnessHttpUrl}
          </span>
        </SettingsRow>
        <SettingsRow label="Computer mode">
          <span data-testid="settings-harness-mode" className="text-sm text-foreground">
            {config.localHarness ? "Local loopback (may spawn Computer)" : "Remote Host Computer"}
          </span>
        </SettingsRow>
      </SettingsSection>
    </>
  );
}
