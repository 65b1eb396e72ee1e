// The member's own name, title and description for a bot, kept on this device. Changes are saved
// 400 ms after the last one (and once 400 ms after opening); the data-access dialog and the bot's
// notifications switch live here too.
import { ArrowLeft, Bell, ShieldCheck } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { SettingsSwitch, SettingsTextInput } from "../../directory/settings";
import { useBackdropDismiss } from "../../platform/ui/backdropDismiss";
import { useEscapeKey } from "../../platform/ui/escapeKey";
import { useSettings, useUpdateSettings } from "../../platform/settings";
import { updateLocalChannel } from "../../chat/localChannels";
import { AgentAvatar } from "../AgentAvatar";
import { botProfileFor, saveBotProfile, type BotProfile } from "../../chat/botProfiles";
import { BotDataAccessDialog } from "./BotDataAccessDialog";

export const PROFILE_SAVE_DELAY_MS = 400;
const LOCAL_BOT_PREFIX = "local-bot-";

/** The bot as the editor opens it: the entry's own texts are what an empty override falls back to. */
export interface BotProfileEntry {
  id: string;
  label: string;
  subtitle?: string;
  about?: string;
}

export interface BotProfileEditorProps {
  entry: BotProfileEntry;
  onClose: () => void;
  /** After every save. */
  onSaved?: () => void;
  /** With the saved name, when it is not empty. */
  onShareDisplayName?: (name: string) => void;
  memberKey?: string | null;
}

type Fields = Required<BotProfile>;

const errorText = (error: unknown) => (error instanceof Error && error.message ? error.message : "Could not save the bot's profile.");

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="flex flex-col gap-1.5 text-sm">
      <span className="font-medium text-foreground">{label}</span>
      {children}
    </label>
  );
}

function Editor({ entry, onClose, onSaved, onShareDisplayName, memberKey }: BotProfileEditorProps) {
  const [fields, setFields] = useState<Fields>(() => botProfileFor(entry.id, { name: entry.label, title: entry.subtitle, description: entry.about }));
  const [changes, setChanges] = useState(0);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [accessOpen, setAccessOpen] = useState(false);
  const settings = useSettings();
  const updateSettings = useUpdateSettings();

  // What the timer and the last-moment save read; `dirty` is a change not saved yet.
  const latest = useRef({ fields, entry, onSaved, onShareDisplayName });
  const dirty = useRef(false);
  useLayoutEffect(() => {
    latest.current = { fields, entry, onSaved, onShareDisplayName };
  });

  const save = useCallback(() => {
    const { fields: now, entry: bot, onSaved: saved, onShareDisplayName: share } = latest.current;
    dirty.current = false;
    try {
      saveBotProfile(bot.id, now);
    } catch (error) {
      setSaveError(errorText(error));
      return;
    }
    setSaveError(null);
    if (bot.id.startsWith(LOCAL_BOT_PREFIX)) updateLocalChannel(bot.id, { label: now.name, subtitle: now.title, about: now.description });
    const name = now.name.trim();
    if (name !== "") share?.(name);
    saved?.();
  }, []);

  useEffect(() => {
    const timer = setTimeout(save, PROFILE_SAVE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [changes, save]);

  // A change typed just before closing is kept; opening and closing at once saves nothing.
  useEffect(
    () => () => {
      if (dirty.current) save();
    },
    [save],
  );

  const change = (field: keyof Fields) => (value: string) => {
    dirty.current = true;
    setFields((current) => ({ ...current, [field]: value }));
    setChanges((count) => count + 1);
  };

  useEscapeKey(() => {
    if (accessOpen) setAccessOpen(false);
    else onClose();
  });
  const backdrop = useBackdropDismiss(onClose);

  const muted = settings.notifications.mutedBotIds.includes(entry.id);
  const setNotified = (on: boolean) =>
    updateSettings((current) => {
      const others = current.notifications.mutedBotIds.filter((id) => id !== entry.id);
      return { notifications: { ...current.notifications, mutedBotIds: on ? others : [...others, entry.id] } };
    });

  return (
    <div data-testid="bot-profile-overlay" className="fixed inset-0 z-50 flex justify-end bg-black/40" {...backdrop}>
      <aside data-testid="bot-profile-panel" aria-label="Bot settings" className="flex h-full w-full max-w-md flex-col gap-5 overflow-y-auto border-l border-border bg-card p-5 text-card-foreground shadow-xl">
        <header className="flex items-center gap-2">
          <button
            type="button"
            data-testid="bot-profile-back"
            aria-label="Back"
            onClick={onClose}
            className="inline-flex h-8 w-8 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground"
          >
            <ArrowLeft aria-hidden="true" className="h-4 w-4" />
          </button>
          <h2 className="text-lg font-semibold">Settings</h2>
        </header>
        <div className="flex justify-center">
          <AgentAvatar testId="bot-profile-avatar" label={fields.name || entry.label} size={96} seed={entry.id} />
        </div>
        <div className="flex flex-col gap-4">
          <Field label="Name">
            <SettingsTextInput testId="bot-profile-name" value={fields.name} onChange={change("name")} className="w-full" />
          </Field>
          <Field label="Title">
            <SettingsTextInput testId="bot-profile-title" value={fields.title} onChange={change("title")} className="w-full" />
          </Field>
          <Field label="Description">
            <textarea
              data-testid="bot-profile-description"
              rows={4}
              value={fields.description}
              onChange={(event) => change("description")(event.target.value)}
              className="w-full rounded-md border border-input bg-background px-3 py-2 text-sm text-foreground shadow-xs focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring"
            />
          </Field>
          {saveError && (
            <p data-testid="bot-profile-error" role="alert" className="text-sm text-destructive">
              {saveError}
            </p>
          )}
        </div>
        <button
          type="button"
          data-testid="bot-profile-data-access"
          onClick={() => setAccessOpen(true)}
          className="flex items-start gap-3 rounded-lg border border-border p-3 text-left hover:bg-muted"
        >
          <ShieldCheck aria-hidden="true" className="mt-0.5 h-4 w-4 shrink-0 text-muted-foreground" />
          <span>
            <span className="block text-sm font-medium">Set / check data access</span>
            <span className="block text-xs text-muted-foreground">Review which Brain data classes this bot may retain and recall.</span>
          </span>
        </button>
        <section data-testid="bot-profile-notifications" className="flex items-center justify-between gap-3 rounded-lg border border-border p-3">
          <div className="flex items-start gap-3">
            <Bell aria-hidden="true" className="mt-0.5 h-4 w-4 shrink-0 text-muted-foreground" />
            <div>
              <p className="text-sm font-medium">Notifications</p>
              <p className="text-xs text-muted-foreground">Get notified when this Bot finishes or needs input</p>
            </div>
          </div>
          <SettingsSwitch testId="bot-profile-notifications-toggle" label="Bot notifications" checked={!muted} onChange={setNotified} />
        </section>
      </aside>
      {accessOpen && <BotDataAccessDialog botId={entry.id} botLabel={fields.name || entry.label} memberKey={memberKey} onClose={() => setAccessOpen(false)} />}
    </div>
  );
}

/** The editor of one bot; opening another bot starts from that bot's texts. */
export function BotProfileEditor(props: BotProfileEditorProps) {
  return <Editor key={props.entry.id} {...props} />;
}
