// The conversation model on the live relay model, composed as the shell composes it: entries with
// unread counts from `useConversations`, the viewed conversation from the address ("#/channels/<id>",
// read by `channelIdFromHash`, so a reload keeps it), the directory's read cursors
// (`useReadCursorSync`) and bots (`useDirectoryBots`), and desktop notifications of new messages
// (`useMessageNotifications`). Tests send through `window.chatRigConversations`.
import { useEffect, useMemo, useState } from "react";
import { channelIdFromHash } from "../../../src/chat/conversations";
import type { ConversationEntry } from "../../../src/chat/conversationEntry";
import { useConversations, type Conversations } from "../../../src/chat/useConversations";
import { useDirectoryBots } from "../../../src/directory/useDirectoryBots";
import { useReadCursorSync } from "../../../src/directory/readCursorSync";
import { directoryContextFor } from "../../../src/directory/client";
import { useMessageNotifications } from "../../../src/shell/useMessageNotifications";
import type { ChatRigScreenProps } from "../rig";

declare global {
  interface Window {
    chatRigConversations?: {
      model: Conversations;
      send(id: string, text: string): Promise<string | null>;
      view(id: string | null): void;
    };
  }
}

function useHashChannel(): string | null {
  const [id, setId] = useState(() => channelIdFromHash(window.location.hash) ?? null);
  useEffect(() => {
    const read = () => setId(channelIdFromHash(window.location.hash) ?? null);
    window.addEventListener("hashchange", read);
    return () => window.removeEventListener("hashchange", read);
  }, []);
  return id;
}

function view(id: string | null): void {
  window.location.hash = id ? `#/channels/${encodeURIComponent(id)}` : "#/";
}

function Row({ entry, viewed }: { entry: ConversationEntry; viewed: boolean }) {
  return (
    <li>
      <button
        type="button"
        data-testid={`rig-conv-${entry.id}`}
        data-kind={entry.kind}
        data-unread={entry.unreadCount ?? 0}
        data-viewed={viewed}
        className={viewed ? "font-bold" : ""}
        onClick={() => view(entry.id)}
      >
        {entry.label}
        {entry.unreadCount ? <span data-testid={`rig-conv-unread-${entry.id}`}>{` (${entry.unreadCount})`}</span> : null}
        {entry.lastMessagePreview ? <span className="text-muted-foreground">{` — ${entry.lastMessagePreview}`}</span> : null}
      </button>
    </li>
  );
}

export default function ConversationsScreen({ relay, tenantUrl }: ChatRigScreenProps) {
  const viewedId = useHashChannel();
  const connected = relay.connectionState === "connected";
  const model = useConversations(relay, 0, null, tenantUrl, "", viewedId);
  const ctx = directoryContextFor(relay.publicKey, tenantUrl);
  useReadCursorSync({ directoryHttpUrl: ctx.directoryHttpUrl, communityHost: ctx.communityHost, pubkey: relay.publicKey });
  const bots = useDirectoryBots(relay.publicKey, tenantUrl);

  // The shell shows the conversation it views: its relay channel is the active one.
  const { setActiveChannelId } = relay;
  const viewedRelayId = viewedId ? model.resolveRelayChannelId(viewedId) : undefined;
  useEffect(() => {
    if (connected && viewedRelayId) setActiveChannelId(viewedRelayId);
  }, [connected, viewedRelayId, setActiveChannelId]);

  const entries = useMemo(() => [...model.streamEntries, ...model.peopleEntries, ...model.botEntries], [model]);
  const channelLabels = useMemo(() => {
    const labels = new Map<string, string>();
    for (const entry of entries) labels.set(model.resolveRelayChannelId(entry.id) ?? entry.id, entry.label);
    return labels;
  }, [entries, model]);
  useMessageNotifications({
    enabled: connected,
    ownPubkey: relay.publicKey,
    channels: relay.channels,
    messagesByChannel: relay.messagesByChannel,
    activeChannelId: relay.activeChannelId,
    threadFocused: viewedId !== null,
    channelLabels,
  });

  useEffect(() => {
    window.chatRigConversations = {
      model,
      send: async (id, text) => (await model.sendChannelMessage(id, text))?.id ?? null,
      view,
    };
  }, [model]);

  const isViewed = (entry: ConversationEntry) => viewedId !== null && model.isEntryActive(entry, viewedId);
  return (
    <div className="flex h-screen gap-6 bg-background p-4 text-sm text-foreground">
      <nav className="w-72 space-y-3">
        <p data-testid="rig-conv-connection">{relay.connectionState}</p>
        {(["streamEntries", "peopleEntries", "botEntries"] as const).map((list) => (
          <ul key={list} data-testid={`rig-conv-${list}`}>
            {model[list].map((entry) => (
              <Row key={entry.id} entry={entry} viewed={isViewed(entry)} />
            ))}
          </ul>
        ))}
      </nav>
      <main className="flex-1 space-y-2">
        <p data-testid="rig-conv-viewed">{viewedId ?? ""}</p>
        <p data-testid="rig-conv-bots">{(bots.data ?? []).map((bot) => bot.displayName).join(", ")}</p>
        <ol data-testid="rig-conv-messages">
          {(viewedId ? model.getChannelMessages(viewedId) : []).map((message) => (
            <li key={message.id}>{`${model.resolveAuthorLabel(message.pubkey, relay.publicKey)}: ${message.content}`}</li>
          ))}
        </ol>
        <ul data-testid="rig-conv-inbox">
          {model.inboxItems.map((item) => (
            <li key={item.channelId}>{`${item.channelLabel} · ${item.author}: ${item.content}`}</li>
          ))}
        </ul>
      </main>
    </div>
  );
}
