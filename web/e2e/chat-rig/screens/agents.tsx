// The agent views on the live model: the built-in agent's conversation over the active channel
// (turns read from its relay messages, sends and reactions going to the relay) and a bot's profile
// editor, opened by "rig-open-profile" for the bot of `?bot=<id>&label=<name>` (default the
// built-in agent), sharing a rename as the shell does.
import { useCallback, useEffect, useMemo, useState } from "react";
import { BuiltinAgentConversation } from "../../../src/agents/chat/AgentConversation";
import { AgentHeaderActions } from "../../../src/agents/chat/AgentHeaderActions";
import { BotProfileEditor } from "../../../src/agents/profile/BotProfileEditor";
import { shareBotDisplayName } from "../../../src/agents/profile/shareBotDisplayName";
import { BUILTIN_AGENT_PUBKEYS } from "../../../src/chat/agentIdentity";
import { agentTurnsFromMessages } from "../../../src/agents/bots/agentTurns";
import { useActiveChannelActions, type ChatRigScreenProps } from "../rig";

const params = new URLSearchParams(window.location.search);
const BOT_ID = params.get("bot") ?? "ostra";
const BOT_LABEL = params.get("label") ?? "Ostra";

export default function AgentsRigScreen({ relay, tenantUrl }: ChatRigScreenProps) {
  const active = relay.activeChannelId;
  const self = relay.publicKey;
  const connected = relay.connectionState === "connected";
  const [profileOpen, setProfileOpen] = useState(false);
  const [callOpen, setCallOpen] = useState(false);
  const [computerOpen, setComputerOpen] = useState(false);
  const [saves, setSaves] = useState(0);

  const profiles = relay.userProfiles;
  const { subscribeProfiles, reactions } = relay;
  const authorKeys = useMemo(() => [...new Set(relay.messages.map((m) => m.pubkey))].sort().join(","), [relay.messages]);
  useEffect(() => {
    if (authorKeys) subscribeProfiles(authorKeys.split(","));
  }, [authorKeys, subscribeProfiles]);
  const authorLabel = useCallback(
    (key: string) => (key === self ? "You" : profiles.get(key)?.displayName || profiles.get(key)?.name || `Member ${key.slice(0, 4)}`),
    [profiles, self],
  );
  const turns = useMemo(() => agentTurnsFromMessages(relay.messages, self, BUILTIN_AGENT_PUBKEYS, authorLabel), [relay.messages, self, authorLabel]);

  const { send, onReact } = useActiveChannelActions(relay);

  return (
    <div className="flex h-screen flex-col">
      <div className="flex items-center gap-2 border-b border-border p-2 text-xs">
        <button type="button" data-testid="rig-open-profile" onClick={() => setProfileOpen(true)} className="rounded border border-border px-2 py-1">
          {`Profile of ${BOT_LABEL}`}
        </button>
        <span data-testid="rig-profile-saves">{saves}</span>
      </div>
      <BuiltinAgentConversation
        displayName="Ostra"
        turns={turns}
        loading={relay.messagesLoading}
        connected={connected}
        canSend={connected && Boolean(active)}
        headerActions={<AgentHeaderActions callOpen={callOpen} onToggleCall={() => setCallOpen((v) => !v)} computerOpen={computerOpen} onToggleComputer={() => setComputerOpen((v) => !v)} />}
        tenantUrl={tenantUrl}
        ownLabel="You"
        reactionEvents={reactions}
        ownAuthorId={self}
        onSend={send}
        onReact={(row, emoji) => void onReact(row, emoji).catch((failure: unknown) => console.warn("reaction failed", failure))}
        onTitleClick={() => setProfileOpen(true)}
      />
      {profileOpen && (
        <BotProfileEditor
          entry={{ id: BOT_ID, label: BOT_LABEL }}
          memberKey={self}
          onClose={() => setProfileOpen(false)}
          onSaved={() => setSaves((n) => n + 1)}
          onShareDisplayName={(name) => void shareBotDisplayName(BOT_ID, name, self, tenantUrl)}
        />
      )}
    </div>
  );
}
