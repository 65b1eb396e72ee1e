// The channel screen on the live model: the active channel drawn by ChannelScreen, its composer,
// reactions and replies going to the relay.
import { useCallback, useEffect, useMemo } from "react";
import { ChannelScreen } from "../../../src/shell/conversation/ChannelScreen";
import { communitySessionKey } from "../../../src/chat/community/keys";
import { useActiveChannelActions, type ChatRigScreenProps } from "../rig";

export default function ChannelRigScreen({ relay, tenantUrl }: ChatRigScreenProps) {
  const active = relay.activeChannelId;
  const channel = relay.channels.find((c) => c.id === active);
  const entry = useMemo(
    () => (channel ? { id: channel.id, name: channel.name, label: channel.name, kind: "stream" as const, about: channel.about } : null),
    [channel],
  );
  const profiles = relay.userProfiles;
  const self = relay.publicKey;
  const authorLabel = useCallback(
    (key: string) => (key === self ? "You" : profiles.get(key)?.displayName || profiles.get(key)?.name || `Member ${key.slice(0, 4)}`),
    [profiles, self],
  );
  const { reactions, subscribeProfiles } = relay;
  const members = active ? relay.channelMembers.get(active) : undefined;
  const authorKeys = useMemo(() => [...new Set([...relay.messages.map((m) => m.pubkey), ...(members ?? [])])].sort().join(","), [relay.messages, members]);
  useEffect(() => {
    if (authorKeys) subscribeProfiles(authorKeys.split(","));
  }, [authorKeys, subscribeProfiles]);
  const communityUsers = useMemo(() => [...(members ?? [])].map((key) => ({ name: authorLabel(key), role: "Member" })), [members, authorLabel]);
  const { send, onReact } = useActiveChannelActions(relay);

  return (
    <div className="flex h-screen">
      <ChannelScreen
        key={active ?? "none"}
        entry={entry}
        messages={relay.messages}
        loading={relay.messagesLoading}
        connected={relay.connectionState === "connected"}
        connectionState={relay.connectionState}
        selfAuthorId={self}
        authorLabel={authorLabel}
        tenantUrl={tenantUrl}
        communityUsers={communityUsers}
        reactions={reactions}
        onReact={onReact}
        relayChannelId={active}
        sessionKey={communitySessionKey(self, relay.boundTenantUrl ?? tenantUrl)}
        canSend={Boolean(active) && relay.connectionState === "connected"}
        onSend={send}
      />
    </div>
  );
}
