// The new-bot screen: "To:" finds a bot to open, or names a new one the presenter makes.
import { useMemo, useState, type KeyboardEvent } from "react";
import { Plus } from "lucide-react";
import type { ConversationEntry } from "../../chat/conversationEntry";
import { filterPickerOptions, toPickerOptions, type EntryOption } from "../memberPicker";
import { LEGACY_GROK_BOT_ID } from "../../chat/agentIdentity";
import { failureText } from "../failureText";
import { CREATE_BOT_FAILED, createBotEntryText, newBotEnter, newBotName, offersBotCreation, suggestionNamed } from "./newConversation";
import { LEAD_ENTRY_CLASS, SuggestionList, ToField } from "./SuggestionList";

/** How bots are made on the community's host; absent without a presenter. */
export interface HostBotActions {
  /** Makes the bot; gives its id. */
  create: (name: string) => Promise<string>;
  open: (id: string) => void;
}

export interface NewBotScreenProps {
  botEntries: readonly Pick<ConversationEntry, "id" | "label" | "subtitle">[];
  onOpenBot: (id: string) => void;
  /** A bot was made (after the host said so). */
  onBotCreated: () => void;
  hostBots?: HostBotActions;
}

function Kbd({ children }: { children: string }) {
  return <kbd className="rounded border border-border bg-muted px-1.5 py-0.5 font-mono text-[11px]">{children}</kbd>;
}

export function NewBotScreen({ botEntries, onOpenBot, onBotCreated, hostBots }: NewBotScreenProps) {
  const [to, setTo] = useState("");
  const [chosen, setChosen] = useState<EntryOption | null>(null);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const options = useMemo(() => toPickerOptions(botEntries), [botEntries]);
  const suggestions = useMemo(() => (chosen ? [] : filterPickerOptions(options, to)), [chosen, options, to]);
  const creationOffered = offersBotCreation(chosen !== null, suggestions, to);

  const open = (option: EntryOption) => {
    setChosen(option);
    setTo(option.label);
    onOpenBot(option.id);
  };
  const create = async () => {
    const name = newBotName(to);
    const existing = suggestionNamed(options, name);
    if (existing) return open(existing);
    if (!hostBots) return onOpenBot(LEGACY_GROK_BOT_ID);
    setCreating(true);
    setError(null);
    try {
      const id = await hostBots.create(name);
      onBotCreated();
      hostBots.open(id);
    } catch (failure) {
      setError(failureText(failure, CREATE_BOT_FAILED));
    } finally {
      setCreating(false);
    }
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    if (creating) return;
    const action = newBotEnter(chosen, suggestions, to);
    if (action && "open" in action) open(action.open);
    else if (action) void create();
  };

  return (
    <div data-testid="new-bot-screen" className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto p-6">
      <h1 className="text-lg font-semibold">New bot</h1>
      <div className="space-y-2">
        <ToField
          testId="new-bot-to"
          placeholder="Search or create Bots"
          value={to}
          onKeyDown={onKeyDown}
          onChange={(text) => {
            setTo(text);
            setChosen(null);
          }}
        />
        <p className="text-xs text-muted-foreground">
          <Kbd>Tab</Kbd>
          {" add · "}
          <Kbd>Enter</Kbd>
          {" open"}
        </p>
        <SuggestionList
          testIdPrefix="new-bot-suggest-"
          suggestions={suggestions}
          onChoose={(suggestion) => open(options.find((option) => option.id === suggestion.id) ?? suggestion)}
          lead={
            creationOffered ? (
              <button type="button" data-testid="new-bot-create" disabled={creating} className={LEAD_ENTRY_CLASS} onClick={() => void create()}>
                <Plus className="h-4 w-4" aria-hidden="true" />
                {createBotEntryText(to)}
              </button>
            ) : null
          }
        />
        {error ? (
          <p data-testid="new-bot-create-error" role="alert" className="text-sm text-destructive">
            {error}
          </p>
        ) : null}
      </div>
    </div>
  );
}
