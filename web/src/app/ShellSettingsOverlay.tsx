// The settings over the whole window while the route is "settings" and no change of community is
// being settled, wired to the shell: the route's section (a choice replaces it), the developer
// role, the relay's state and liveness, the member's key and role, joining and switching, and what
// the notifications may mute.
import { useMemo } from "react";
import { LazySettingsView } from "./settings/LazySettingsView";
import { notificationMuteTargets } from "../directory/settings/muteTargets";
import { channelLabelsFor } from "./shellLabels";
import type { Shell } from "./shell";

export function ShellSettingsOverlay({ shell }: { shell: Shell }) {
  if (shell.router.route.view !== "settings" || shell.transition.switchPending) return null;
  return <SettingsOverlay shell={shell} />;
}

function SettingsOverlay({ shell }: { shell: Shell }) {
  const { router, relay, conversations, transition } = shell;
  const { peopleEntries, streamEntries, resolveRelayChannelId } = conversations;
  const targets = useMemo(() => {
    const labels = channelLabelsFor(peopleEntries, streamEntries, resolveRelayChannelId);
    return notificationMuteTargets(relay.channels, (id) => labels[id]);
  }, [relay.channels, peopleEntries, streamEntries, resolveRelayChannelId]);
  return (
    <div data-testid="settings-overlay" className="fixed inset-0 z-40 bg-background">
      <LazySettingsView
        role={shell.effectiveRole}
        section={router.route.settingsSection}
        onSectionChange={(section) => router.navigate("settings", { settingsSection: section, replace: true })}
        onRoleChange={(developerRole) => shell.updateSettings({ developerRole })}
        onClose={router.closeSettings}
        relayConnectionState={relay.connectionState}
        relayConnectionDetail={relay.connectionDetail}
        relayLiveness={shell.relayLiveness}
        relayLivenessLoading={shell.relayLivenessLoading}
        identityPubkey={relay.publicKey}
        membershipAppRole={shell.member?.appRole}
        onJoinCommunity={() => {
          router.closeSettings();
          transition.setExplicitJoin(true);
          router.navigate("join");
        }}
        onSwitchCommunity={shell.props.onRequestCommunitySwitch}
        notificationMuteTargets={targets}
        activeBotChannelId={shell.routeChannel}
      />
    </div>
  );
}
