// The channel screen on the live model: the active channel drawn by ChannelScreen, reactions and
// replies going to the relay. Until the composer footer is wired in, a small form sends the draft
// (with the reply's tags when replying).
import { useCallback, useMemo, useState, type FormEvent } from "react";
import { findOwnReaction, type ChatRow } from "../../../src/chat/chatRows";
import { replyTags } from "../../../src/chat/tags";
import { ChannelScreen, type ChannelFooterContext } from "../../../src/shell/conversation/ChannelScreen";
import { communitySessionKey } from "../../../src/shell/communitySwitch/keys";
import type { ChatRigScreenProps } from "../rig";

function RigFooter({ context, send }: { context: ChannelFooterContext; send: (text: string, context: ChannelFooterContext) => Promise<unknown> }) {
  const [draft, setDraft] = useState("");
  const [error, setError] = useState<string | null>(null);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    send(draft, context).then(
      () => {
        setDraft("");
        context.clearReply();
      },
      (failure: unknown) => setError(failure instanceof Error ? failure.message : String(failure)),
    );
  };
  return (
    <form onSubmit={submit} className="flex gap-2 border-t border-border p-3">
      {context.replyTo && <span data-testid="rig-replying">{`Replying to ${context.replyTo.authorLabel}`}</span>}
      <input data-testid="rig-send-input" className="flex-1 rounded border px-2" value={draft} onChange={(event) => setDraft(event.target.value)} />
      <button type="submit" data-testid="rig-send">
        Send
      </button>
      {error && <span data-testid="rig-error">{error}</span>}
    </form>
  );
}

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
  const { reactions, sendReaction, deleteReaction, sendMessageToChannel } = relay;
  const onReact = useCallback(
    (row: ChatRow, emoji: string) => {
      if (!active) return;
      const own = findOwnReaction(reactions, row.id, self, emoji);
      const done = own ? deleteReaction(active, own.id) : sendReaction(active, row.id, row.authorId, emoji);
      done.catch((failure: unknown) => console.warn("reaction failed", failure));
    },
    [active, reactions, self, sendReaction, deleteReaction],
  );
  const send = useCallback(
    (text: string, context: ChannelFooterContext) => {
      if (!active) return Promise.reject(new Error("no channel"));
      const reply = context.replyTo;
      const tags = reply ? replyTags({ id: reply.id, rootId: reply.root, pubkey: reply.authorKey }) : undefined;
      return sendMessageToChannel(active, text, tags);
    },
    [active, sendMessageToChannel],
  );
  const renderFooter = useCallback((context: ChannelFooterContext) => <RigFooter context={context} send={send} />, [send]);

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
        reactions={reactions}
        onReact={onReact}
        relayChannelId={active}
        sessionKey={communitySessionKey(self, relay.boundTenantUrl ?? tenantUrl)}
        renderFooter={renderFooter}
      />
    </div>
  );
}
