// The settings view over the live model, wired as the shell wires it: the section in the address's
// hash ("#/settings?section=…", replaced on a choice), the relay's state and liveness, the mute
// targets of its channels, under the appearance applier the page's root has. Closing shows
// "rig-settings-closed".
import { useEffect, useState } from "react";
import { effectiveAppRole } from "../../../src/directory/membership/roles";
import { SettingsView } from "../../../src/directory/settings/SettingsView";
import { notificationMuteTargets } from "../../../src/directory/settings/muteTargets";
import { AppearanceApplier } from "../../../src/shell/appearance/AppearanceApplier";
import { resolveServiceConfig } from "../../../src/platform/serviceConfig";
import { useSettings, useUpdateSettings } from "../../../src/platform/settings";
import { useRelayLiveness } from "../../../src/workspaces/brain/liveness";
import type { ChatRigScreenProps } from "../rig";

const sectionInHash = () => new URLSearchParams(window.location.hash.split("?")[1] ?? "").get("section");

export default function SettingsScreen({ relay, tenantUrl, switchCommunity }: ChatRigScreenProps) {
  const [section, setSection] = useState(sectionInHash);
  const [closed, setClosed] = useState(false);
  const settings = useSettings();
  const update = useUpdateSettings();
  const liveness = useRelayLiveness(resolveServiceConfig(tenantUrl));
  useEffect(() => {
    const follow = () => setSection(sectionInHash());
    window.addEventListener("hashchange", follow);
    return () => window.removeEventListener("hashchange", follow);
  }, []);
  if (closed) return <p data-testid="rig-settings-closed">Settings closed</p>;
  return (
    <AppearanceApplier>
      <SettingsView
        role={effectiveAppRole(undefined, settings.developerRole, tenantUrl)}
        section={section}
        onSectionChange={(next) => {
          window.history.replaceState({}, "", `#/settings?section=${next}`);
          setSection(next);
        }}
        onRoleChange={(developerRole) => update({ developerRole })}
        onClose={() => setClosed(true)}
        relayConnectionState={relay.connectionState}
        relayConnectionDetail={relay.connectionDetail}
        relayLiveness={liveness.data}
        relayLivenessLoading={liveness.isLoading}
        identityPubkey={relay.publicKey}
        membershipAppRole="admin"
        onSwitchCommunity={(origin) => {
          switchCommunity(origin);
          return true;
        }}
        notificationMuteTargets={notificationMuteTargets(relay.channels)}
        activeBotChannelId={relay.activeChannelId}
      />
    </AppearanceApplier>
  );
}
