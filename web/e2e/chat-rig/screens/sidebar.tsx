// The sidebar fed by the live model, as the shell feeds it: entries from `buildSidebarEntries`,
// unread counts from `countUnread` (messages of others since this screen opened, or since the
// entry was last opened), hidden rows from the device's store. The actions it offers land in the
// model where the model has them; the others are shown in "rig-sidebar-action". The communities to
// switch to, the member's usage and the plugins entry come from the shell's own hooks and parts.
import { useEffect, useMemo, useState } from "react";
import { buildSidebarEntries, entriesOfKind } from "../../../src/chat/sidebarEntries";
import type { ConversationEntry } from "../../../src/chat/conversationEntry";
import { hideSidebarRow, isSidebarRowHidden } from "../../../src/chat/sidebarRows";
import { useHostRegistry, useServiceConfig } from "../../../src/shell/communitySwitch/hooks";
import { Sidebar } from "../../../src/shell/sidebar/Sidebar";
import { isActiveConversation, nowSeconds, unreadCountFor } from "../../../src/chat/unread";
import { useRegisteredHostMemberships } from "../../../src/directory/useRegisteredHostMemberships";
import { useUsageMeter } from "../../../src/directory/useUsageMeter";
import { PluginsSidebarEntry } from "../../../src/workspaces/plugins/PluginsSidebarEntry";
import type { ChatRigScreenProps } from "../rig";

export default function SidebarScreen({ relay, switchCommunity }: ChatRigScreenProps) {
  const [openedAt] = useState(nowSeconds);
  const [lastRead, setLastRead] = useState<Record<string, number>>({});
  const [hidden, setHidden] = useState(0);
  const [action, setAction] = useState("");
  const [view, setView] = useState("home");
  const active = relay.activeChannelId;
  const connected = relay.connectionState === "connected";
  const pubkey = relay.publicKey;
  const config = useServiceConfig();
  const switchableCommunities = useRegisteredHostMemberships(pubkey, useHostRegistry().hosts);
  const usage = useUsageMeter(config?.directoryHttpUrl, config?.kavelPublicHost, pubkey, Boolean(pubkey));

  // As the shell does: profiles and presence of everyone the member shares a channel with.
  const own = (relay.publicKey ?? "").toLowerCase();
  const peers = [...new Set([...relay.channelMembers.values()].flatMap((keys) => [...keys]))]
    .map((key) => key.toLowerCase())
    .filter((key) => key !== own)
    .sort()
    .join(",");
  const { subscribeProfiles, subscribePresence } = relay;
  useEffect(() => {
    if (!connected || peers === "") return;
    subscribeProfiles(peers.split(","));
    subscribePresence(peers.split(","));
  }, [connected, peers, subscribeProfiles, subscribePresence]);

  const entries = useMemo(() => {
    void hidden;
    const built = buildSidebarEntries(relay.channels, {
      connected,
      selfPubkey: relay.publicKey,
      channelMembers: relay.channelMembers,
      userProfiles: relay.userProfiles,
      presenceByPubkey: relay.presenceByPubkey,
    });
    return built
      .filter((entry) => !isSidebarRowHidden(entry.id))
      .map((entry) => ({
        ...entry,
        unreadCount: unreadCountFor(
          isActiveConversation(entry.id, undefined, active),
          relay.messagesByChannel.get(entry.id) ?? [],
          relay.publicKey,
          lastRead[entry.id],
          openedAt,
        ),
      }));
  }, [relay, connected, active, lastRead, openedAt, hidden]);

  const select = (id: string) => {
    relay.setActiveChannelId(id);
    setLastRead((read) => ({ ...read, [id]: nowSeconds() }));
  };
  const note = (text: string) => () => setAction(text);
  const isEntryActive = (entry: ConversationEntry) => isActiveConversation(entry.id, undefined, active);

  return (
    <div className="flex h-screen bg-background text-foreground">
      <Sidebar
        view={view}
        role="admin"
        relayConnected={connected}
        connectionState={relay.connectionState}
        relayStatus={relay.connectionState}
        usage={usage}
        switchableCommunities={switchableCommunities}
        plugins={<PluginsSidebarEntry pubkey={pubkey} />}
        streamEntries={entriesOfKind(entries, "stream")}
        peopleEntries={entriesOfKind(entries, "person")}
        botEntries={entriesOfKind(entries, "bot")}
        searchEntries={entries}
        activeChannelId={active}
        isEntryActive={isEntryActive}
        channelsLoading={relay.channelsLoading}
        onOpenSettings={note("settings")}
        onOpenUsageSettings={note("usage settings")}
        onOpenHostedCommunities={note("hosted communities")}
        onSwitchCommunity={(origin) => {
          switchCommunity(origin);
          return true;
        }}
        onSelectModule={(module) => setView(module.view)}
        onSelectChannel={select}
        onNewMessage={note("new message")}
        onNewAgent={note("new agent")}
        onCreateChannel={note("create channel")}
        onHideChannel={(id) => {
          hideSidebarRow(id);
          setHidden((n) => n + 1);
        }}
        onLeaveChannel={(id) => void relay.leaveChannel(id)}
        onSearchNavigate={select}
      />
      <main className="flex-1 p-4 text-sm">
        <p data-testid="rig-sidebar-active">{active ?? ""}</p>
        <p data-testid="rig-sidebar-action">{action}</p>
      </main>
    </div>
  );
}
