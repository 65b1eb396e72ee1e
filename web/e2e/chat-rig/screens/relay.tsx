// The rig's own screen: the model's connection, channels, the active channel's messages and
// reactions, the live agent stream, and a composer whose failures show the relay's text.
import { useMemo, useState, type FormEvent } from "react";
import { useAgentStream } from "../../../src/chat/agentStream";
import type { ChatRigScreenProps } from "../rig";

export default function RelayScreen({ relay }: ChatRigScreenProps) {
  const stream = useAgentStream();
  const [draft, setDraft] = useState("");
  const [error, setError] = useState<string | null>(null);
  const active = relay.activeChannelId;
  // Grouped once per change, not searched once per row.
  const reactionsByTarget = useMemo(() => {
    const byTarget = new Map<string, (typeof relay.reactions)[number][]>();
    for (const reaction of relay.reactions) {
      const list = byTarget.get(reaction.targetEventId);
      if (list) list.push(reaction);
      else byTarget.set(reaction.targetEventId, [reaction]);
    }
    return byTarget;
  }, [relay.reactions]);

  const send = (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    relay.sendMessage(draft).then(
      () => setDraft(""),
      (failure: unknown) => setError(failure instanceof Error ? failure.message : String(failure)),
    );
  };

  return (
    <main className="p-4 text-sm">
      <p data-testid="rig-connection" data-state={relay.connectionState}>
        {relay.connectionState}
        {relay.connectionDetail ? `: ${relay.connectionDetail}` : ""}
      </p>
      <p data-testid="rig-loading">{`${relay.channelsLoading ? "channels" : ""} ${relay.messagesLoading ? "messages" : ""}`.trim()}</p>
      <ul>
        {relay.channels.map((channel) => (
          <li key={channel.id}>
            <button
              type="button"
              data-testid="rig-channel"
              data-channel-id={channel.id}
              data-active={channel.id === active ? "true" : "false"}
              onClick={() => relay.setActiveChannelId(channel.id)}
            >
              {channel.name}
            </button>
          </li>
        ))}
      </ul>
      <ol>
        {relay.messages.map((message) => (
          <li key={message.id} data-testid="rig-message" data-message-id={message.id} data-author={message.pubkey}>
            {message.content}
            {(reactionsByTarget.get(message.id) ?? []).map((reaction) => (
                <span key={reaction.id} data-testid="rig-reaction" data-reaction-id={reaction.id}>
                  {` ${reaction.content}`}
                </span>
              ))}
          </li>
        ))}
      </ol>
      {stream && stream.channelId === active ? <p data-testid="rig-stream">{stream.text}</p> : null}
      <form onSubmit={send}>
        <input data-testid="rig-send-input" value={draft} onChange={(event) => setDraft(event.target.value)} />
        <button type="submit" data-testid="rig-send">
          Send
        </button>
      </form>
      {error ? <p data-testid="rig-error">{error}</p> : null}
    </main>
  );
}
