// The sections that show the community's directory panels: plugins, integrations, skills and
// routines, and brain access. Without a remote community and a key they show their fixed texts.
import { RoutinesAndSkillsPanel } from "../../agents/routines/RoutinesAndSkillsPanel";
import { useSettings } from "../../platform/settings";
import { useSettingsWrite } from "../../directory/settings/settingsWrite";
import { BrainAccessPanel } from "../../directory/panels/BrainAccessPanel";
import { HostPluginsPanel } from "../../directory/panels/HostPluginsPanel";
import { IntegrationsPanel } from "../../directory/panels/IntegrationsPanel";
import { SettingsToggleRow } from "../../directory/settings/controls";
import { SettingsIntro, SettingsSection } from "../../directory/settings/layout";
import { directoryKey } from "../../directory/settings/directoryAccess";
import { useActiveServiceConfig } from "../../directory/settings/useActiveServiceConfig";

interface DirectorySectionProps {
  pubkey: string | null | undefined;
  membershipAppRole: string | null | undefined;
}

export function PluginsSection({ pubkey, membershipAppRole }: DirectorySectionProps) {
  const key = directoryKey(useActiveServiceConfig(), pubkey);
  if (key !== null) return <HostPluginsPanel pubkey={key} isAdmin={membershipAppRole === "admin"} />;
  return (
    <SettingsIntro>
      Host plugins are available on cloud communities. Connect GitHub once per community so Ostra can read issues and pull requests from the
      server.
    </SettingsIntro>
  );
}

export function IntegrationsSection({ pubkey, membershipAppRole }: DirectorySectionProps) {
  const config = useActiveServiceConfig();
  const key = directoryKey(config, pubkey);
  if (key !== null) return <IntegrationsPanel pubkey={key} appRole={membershipAppRole} />;
  return (
    <SettingsIntro>
      Integrations connect through the Host directory on a remote community. Local dev uses the same API when{" "}
      <code className="font-mono text-xs text-foreground">{config.directoryHttpUrl}</code> points at a running stack.
    </SettingsIntro>
  );
}

export function AgentsSection({ pubkey, membershipAppRole }: DirectorySectionProps) {
  const key = directoryKey(useActiveServiceConfig(), pubkey);
  if (key !== null) return <RoutinesAndSkillsPanel pubkey={key} isAdmin={membershipAppRole === "admin"} />;
  return <LocalAgentsPreview />;
}

function LocalAgentsPreview() {
  const { agents } = useSettings();
  const update = useSettingsWrite();
  return (
    <>
      <SettingsIntro>
        Ostra skills and host routines are available on cloud communities. Skills are stored as markdown on the Host; routines wake Ostra
        through the server harness on a cron schedule.
      </SettingsIntro>
      <SettingsSection title="Local preview">
        {agents.map((agent) => (
          <SettingsToggleRow
            key={agent.id}
            label={agent.name}
            checked={agent.enabled}
            testId={`settings-agent-${agent.id}`}
            onChange={(enabled) => update((current) => ({ agents: current.agents.map((a) => (a.id === agent.id ? { ...a, enabled } : a)) }))}
          />
        ))}
      </SettingsSection>
    </>
  );
}

/** Without a remote community and a key, the panel's own signed-out text (it then asks nothing). */
export function BrainSection({ pubkey }: { pubkey: string | null | undefined }) {
  return <BrainAccessPanel identityPubkey={directoryKey(useActiveServiceConfig(), pubkey)} />;
}
