// The Bot group: the engines the Host can run, its connections, this week's usage and the agent
// preview flags. Engines and connections are fixed layout; no key is taken here.
import { useUsageMeter } from "../useUsageMeter";
import type { ReactNode } from "react";
import type { UsageSummary } from "../client";
import { formatPercent, formatSpendOfCap } from "../../shell/sidebar/usage";
import { SettingsSwitch } from "./controls";
import { ENGINE_ROWS } from "./fixedData";
import { SettingsIntro, SettingsRow, SettingsSection } from "./layout";
import { useActiveServiceConfig } from "./useActiveServiceConfig";

function ZnbBlock({ testId, children }: { testId: string; children: ReactNode }) {
  return (
    <div data-testid={testId} data-znb-settings="" className="space-y-6">
      {children}
    </div>
  );
}

export function EnginesSection() {
  return (
    <ZnbBlock testId="settings-znb-engines">
      <SettingsIntro>
        Model providers the Host can run. CLI probing stays on the Host / guest. This page is intentionally long so the settings shell has to
        scroll.
      </SettingsIntro>
      <SettingsSection title="Installed engines">
        {ENGINE_ROWS.map((engine) => (
          <SettingsRow key={engine.id} testId={`settings-engine-${engine.id}`} label={engine.name} description={`${engine.status} — ${engine.detail}`}>
            <span className="text-sm text-muted-foreground">{engine.status}</span>
          </SettingsRow>
        ))}
      </SettingsSection>
    </ZnbBlock>
  );
}

const PROVIDER_KEYS = [
  { label: "xAI", description: "Host default via model-gateway. Secret stays on the Host.", testId: "settings-key-xai", placeholder: "xai-…" },
  { label: "Anthropic", description: "Optional. Directory encrypts the token.", testId: "settings-key-anthropic", placeholder: "sk-ant-…" },
  { label: "OpenAI", description: "Optional openai-compat upstream.", testId: "settings-key-openai", placeholder: "sk-…" },
];

// These fields are layout only: they stay empty and keep nothing that is typed, so no secret is
// ever held by the page.
const ignoreTyping = () => undefined;

export function ConnectionsSection() {
  return (
    <ZnbBlock testId="settings-znb-connections">
      <SettingsIntro>Host Connections (API keys, VPS, Composio) without laptop env files. Values below are layout fixtures.</SettingsIntro>
      <SettingsSection title="Provider keys">
        {PROVIDER_KEYS.map((key) => (
          <SettingsRow key={key.testId} label={key.label} description={key.description}>
            <input
              type="password"
              autoComplete="off"
              aria-label={`${key.label} key`}
              value=""
              onChange={ignoreTyping}
              placeholder={key.placeholder}
              data-testid={key.testId}
              className="h-9 w-64 rounded-md border border-input bg-background px-3 text-sm text-foreground shadow-xs"
            />
          </SettingsRow>
        ))}
      </SettingsSection>
      <SettingsSection title="Connectors">
        <SettingsRow label="Composio" description="Host-scoped. Not Cursor marketplace." testId="settings-composio-row">
          <span className="text-sm text-muted-foreground">not connected</span>
        </SettingsRow>
        <SettingsRow label="BYO VPS" description="Self-host relocate is ROADMAP 0.5. This row is a placeholder." testId="settings-vps-row">
          <span className="text-sm text-muted-foreground">use PUBLIC_HOST</span>
        </SettingsRow>
      </SettingsSection>
    </ZnbBlock>
  );
}

export const DEFAULT_USAGE_RATES = { inputUsdPer1M: 2, outputUsdPer1M: 6 } as const;

/** The texts of the usage rows from a summary that may lack any part. */
export function usageTexts(summary: Partial<UsageSummary> | undefined) {
  const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0).toLocaleString();
  const days = summary?.weekly?.resetInDays;
  return {
    inputRate: summary?.rates?.inputUsdPer1M ?? DEFAULT_USAGE_RATES.inputUsdPer1M,
    outputRate: summary?.rates?.outputUsdPer1M ?? DEFAULT_USAGE_RATES.outputUsdPer1M,
    onDemand: formatSpendOfCap(summary?.onDemand?.spentUsd ?? 0),
    tokens: `${count(summary?.tokens?.inputTokens)} / ${count(summary?.tokens?.outputTokens)}`,
    resetsIn: typeof days === "number" && Number.isFinite(days) ? String(days) : "—",
    weekly: formatPercent(summary?.weekly?.percent ?? 0),
  };
}

export function UsageSection({ pubkey }: { pubkey: string | null | undefined }) {
  const config = useActiveServiceConfig();
  const key = pubkey?.trim() ?? "";
  const meter = useUsageMeter(config.directoryHttpUrl, config.kavelPublicHost, key, key !== "");
  const texts = usageTexts(meter.data);
  const shown = (text: string) => (meter.isLoading ? "…" : text);
  return (
    <ZnbBlock testId="settings-znb-usage">
      <SettingsIntro>
        Default Host model at ${texts.inputRate} / ${texts.outputRate} per 1M tokens (input / output). Members are unlimited — overage is visible,
        not blocked.
      </SettingsIntro>
      <SettingsSection title="This week">
        <SettingsRow label="On-demand" description="Spend this cycle at Host list rates">
          <span data-testid="settings-usage-ondemand" className="text-sm text-foreground">
            {shown(texts.onDemand)}
          </span>
        </SettingsRow>
        <SettingsRow label="Tokens" description="Input / output recorded from Brain and Agents">
          <span data-testid="settings-usage-tokens" className="text-sm text-foreground">
            {shown(texts.tokens)}
          </span>
        </SettingsRow>
        <SettingsRow label="Weekly usage" description={`Resets in ${texts.resetsIn} days · display gauge only`}>
          <span className="text-sm text-foreground">{shown(texts.weekly)}</span>
        </SettingsRow>
      </SettingsSection>
    </ZnbBlock>
  );
}

export function BotPreviewSection() {
  return (
    <ZnbBlock testId="settings-znb-bot-preview">
      <SettingsIntro>Agent preview (skill authoring, browser profiles). Separate from Settings → Sidebar, which is the module rail.</SettingsIntro>
      <SettingsSection>
        <SettingsRow
          label="Host skills"
          description="Enabled on the Host. Agents load Settings → Skills & routines markdown each turn. Not a laptop sidecar."
        >
          <span data-testid="settings-skill-authoring" className="text-sm font-medium text-emerald-500">
            Enabled
          </span>
        </SettingsRow>
        <SettingsRow label="Browser profiles" description="Guest Chromium profiles. Not a laptop Chrome profile.">
          <SettingsSwitch checked={false} onChange={() => undefined} label="Browser profiles" testId="settings-browser-profiles" />
        </SettingsRow>
      </SettingsSection>
    </ZnbBlock>
  );
}
