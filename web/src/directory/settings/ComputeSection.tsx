// Settings → Compute: where the agents' computer desk runs, whether the local one answers, the
// computer panel's switch, and the handle the desk is reached by.
import { useFeatureToggle } from "../../platform/featureFlags";
import { localComputerEndpoints, normalizeComputerDeskSource, trySpawnComputerUseDriver, type ComputerDeskSource, type ServiceConfig } from "../../platform/serviceConfig";
import { useSettings } from "../../platform/settings";
import { useSettingsWrite } from "./settingsWrite";
import { cn } from "../../platform/ui/cn";
import { SegmentedControl, SettingsToggleRow } from "./controls";
import { SettingsIntro, SettingsRow, SettingsSection } from "./layout";
import { useActiveServiceConfig } from "./useActiveServiceConfig";
import { useLocalDeskProbe, type LocalDeskStatus } from "./useLocalDeskProbe";

export interface ComputeEndpoints {
  execUrl: string;
  hostUrl: string;
  viewerUrl: string;
}

/** The desk's URLs: this computer's for a local desk, else the community's (viewer: harness + "-desktop" when it has none). */
export function computeEndpoints(source: ComputerDeskSource, config: Pick<ServiceConfig, "harnessHttpUrl" | "computerDesktopUrl">): ComputeEndpoints {
  if (source === "local") {
    const local = localComputerEndpoints();
    return { execUrl: local.harnessUrl, hostUrl: local.harnessUrl, viewerUrl: local.desktopUrl };
  }
  const harness = config.harnessHttpUrl;
  return { execUrl: harness, hostUrl: harness, viewerUrl: config.computerDesktopUrl ?? `${harness}-desktop` };
}

const DESK_SOURCE_OPTIONS = [
  { id: "host-pool", label: "Host pool" },
  { id: "local", label: "Local desk" },
] as const;

export function DeskSourcePicker({ value, onChange }: { value: ComputerDeskSource; onChange: (source: ComputerDeskSource) => void }) {
  return <SegmentedControl<ComputerDeskSource> value={value} onChange={onChange} options={DESK_SOURCE_OPTIONS} testId="settings-desk-source" label="Computer desk" />;
}

const DESK_STATUS_TEXT: Record<LocalDeskStatus, string> = {
  checking: "Checking…",
  running: "Running on this computer",
  stopped: "Not running — start computer-desktop on this computer",
};

export function ComputeSection() {
  const config = useActiveServiceConfig();
  const settings = useSettings();
  const update = useSettingsWrite();
  const source = normalizeComputerDeskSource(settings.computerDeskSource);
  const local = source === "local";
  const endpoints = computeEndpoints(source, config);
  const deskStatus = useLocalDeskProbe(local, endpoints.viewerUrl);
  const [computerOn, setComputerOn] = useFeatureToggle("computer");

  const switchComputer = (on: boolean) => {
    setComputerOn(on);
    if (on && (config.localHarness || local)) void trySpawnComputerUseDriver({ localDesk: local });
  };

  return (
    <>
      <SettingsSection testId="settings-computer-desk-source" title="Desk">
        <SettingsRow
          label="Agents Computer"
          description="Host pool is the default. Local desk is optional on this computer — same noVNC guest, not a second pool."
        >
          <DeskSourcePicker value={source} onChange={(computerDeskSource) => update({ computerDeskSource })} />
        </SettingsRow>
        {local ? (
          <SettingsRow label="Local desk">
            <span
              data-testid="settings-local-desk-status"
              className={cn("text-sm", deskStatus === "running" ? "text-emerald-500" : deskStatus === "stopped" ? "text-amber-500" : "text-muted-foreground")}
            >
              {DESK_STATUS_TEXT[deskStatus]}
            </span>
          </SettingsRow>
        ) : null}
      </SettingsSection>
      <SettingsIntro>
        Host pool mints from directory on the Host. Local desk uses this computer's computer-desktop + harness-sidecar (compose profile
        shared-desktop). It is not a multi-tenant pool.
      </SettingsIntro>
      <SettingsSection>
        <SettingsToggleRow
          label="Computer panel"
          description="Show the Computer side panel (preview-features.json computer gate)."
          checked={computerOn}
          onChange={switchComputer}
          testId="settings-compute-cua"
        />
      </SettingsSection>
      <ComputerHandleCard endpoints={endpoints} />
    </>
  );
}

const HANDLE_VALUE = "block max-w-[22rem] truncate font-mono text-xs text-foreground";

export function ComputerHandleCard({ endpoints }: { endpoints: ComputeEndpoints }) {
  const rows = [
    { label: "execUrl", description: "box-exec. Agent loop, not VNC.", value: endpoints.execUrl },
    { label: "hostUrl", description: "box-host inside the guest.", value: endpoints.hostUrl },
    { label: "viewerUrl", description: "Human watch/takeover only.", value: endpoints.viewerUrl },
  ];
  return (
    <SettingsSection title="Computer handle" testId="settings-computer-handle">
      <SettingsRow label="Class" description="team or private. Not a second driver.">
        <span className="text-sm text-foreground">private</span>
      </SettingsRow>
      {rows.map((row) => (
        <SettingsRow key={row.label} label={row.label} description={row.description}>
          <code title={row.value} className={HANDLE_VALUE}>
            {row.value}
          </code>
        </SettingsRow>
      ))}
    </SettingsSection>
  );
}
