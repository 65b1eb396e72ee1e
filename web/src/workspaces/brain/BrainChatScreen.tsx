// The brain screen: questions to the community's memory and its answers, remembered per member
// and community, with the memory mode under the title and the contact the questions are about.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { Button } from "../../platform/ui/Button";
import { WorkingIndicator } from "../../shell/WorkingIndicator";
import { ContentAreaHeader } from "../../shell/conversation/ContentAreaHeader";
import { brainMode, brainModeDescription, useBrainHealth } from "./brainClient";
import { BrainTurnRow } from "./BrainTurnRow";
import { isDemoSeedText } from "./demoSeed";
import { useBrainChat, type BrainChatInputs } from "./useBrainChat";

export interface BrainChatScreenProps extends BrainChatInputs {
  /** The member's display label, for their own turns. */
  selfLabel?: string;
}

const EMPTY_HINT =
  "Ask this Host's community memory — channels, DMs, bot threads, and standing facts. Brain turns are remembered for this community. Do not paste secrets.";
const DEMO_BANNER =
  "DEMO SEED — local fake cache only. Not Host Tessary. The people and facts in these turns are made up for a demo build; live answers come from this Host's brain service, described in the brain settings.";

function ContextChip({ contactId, onClear }: { contactId: string | null; onClear(): void }) {
  return (
    <span
      data-testid="brain-context-chip"
      data-contact-id={contactId ?? ""}
      className="inline-flex items-center gap-2 rounded-full border border-border px-3 py-1 text-xs text-muted-foreground"
    >
      {contactId === null ? (
        "Community"
      ) : (
        <>
          <span>{`Attached · ${contactId}`}</span>
          <button type="button" onClick={onClear} className="font-medium text-foreground hover:underline">
            Clear
          </button>
        </>
      )}
    </span>
  );
}

export function BrainChatScreen({ brainHttpUrl, role, pubkey, communityHost, contactId, onContactIdChange, selfLabel }: BrainChatScreenProps) {
  const health = useBrainHealth(brainHttpUrl);
  const mode = brainMode(health.data?.memory);
  const chat = useBrainChat({ brainHttpUrl, role, pubkey, communityHost, contactId, onContactIdChange });
  const { turns, inFlight } = chat;
  const [input, setInput] = useState("");

  const transcript = useRef<HTMLDivElement>(null);
  const last = turns.at(-1);
  const lastRole = last?.role;
  const lastText = last?.text;
  useEffect(() => {
    const area = transcript.current;
    if (area) area.scrollTop = area.scrollHeight;
  }, [lastRole, lastText, turns.length, inFlight]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (chat.send(input)) setInput("");
  };

  return (
    <section data-testid="brain-chat-screen" className="flex h-full min-h-0 flex-col">
      <ContentAreaHeader
        testId="brain-content-header"
        title="Brain"
        description={
          <span data-testid="brain-memory-health" data-memory-status={mode}>
            {brainModeDescription(mode)}
          </span>
        }
        action={<ContextChip contactId={chat.contactId} onClear={chat.detachContact} />}
      />
      <div ref={transcript} data-testid="brain-transcript" className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto px-6 py-4">
        {turns.some((turn) => isDemoSeedText(turn.text)) && (
          <p data-testid="brain-demo-seed-banner" role="note" className="rounded-lg border border-amber-500/40 bg-amber-500/10 px-3 py-2 text-xs text-foreground">
            {DEMO_BANNER}
          </p>
        )}
        {turns.length === 0 && !inFlight && <p className="text-sm text-muted-foreground">{EMPTY_HINT}</p>}
        {turns.map((turn, index) => (
          <BrainTurnRow key={index} turn={turn} index={index} selfLabel={selfLabel} />
        ))}
        {inFlight && (
          <div data-testid="brain-working">
            <WorkingIndicator label="Searching community memory…" />
          </div>
        )}
        {chat.error !== null && (
          <p data-testid="brain-error" role="alert" className="text-sm text-destructive">
            {chat.error}
          </p>
        )}
      </div>
      <form onSubmit={submit} className="flex items-center gap-2 border-t border-border px-6 py-3">
        <input
          data-testid="brain-input"
          value={input}
          onChange={(event) => setInput(event.target.value)}
          placeholder="Ask the brain…"
          aria-label="Ask the brain"
          className="min-w-0 flex-1 rounded-lg border border-input bg-background px-3 py-2 text-sm text-foreground outline-none focus-visible:ring-2 focus-visible:ring-ring"
        />
        <Button data-testid="brain-send" type="submit" disabled={inFlight}>
          Send
        </Button>
      </form>
    </section>
  );
}
