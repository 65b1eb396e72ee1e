// The smaller personal sections: voice, shortcuts, custom emoji, the local archive and channel
// templates.
import { DEFAULT_CHANNEL_TEMPLATES, useSettings } from "../../platform/settings";
import { useSettingsWrite } from "./settingsWrite";
import { Button } from "../../platform/ui/Button";
import { saveCreateChannelDraft } from "../../chat/localChannels";
import { KEYBOARD_SHORTCUTS } from "./fixedData";
import { SettingsIntro, SettingsRow, SettingsSection } from "./layout";
import { withNewCustomEmoji, withoutEntryAt } from "./sectionRules";

export function VoiceSection() {
  return (
    <>
      <SettingsIntro>
        Agent calls start from the phone icon on an Agent desk. They use this Chrome tab's default microphone and speakers. This panel does not
        list Thinkpad hardware, and those controls are not wired to Agent calls.
      </SettingsIntro>
      <SettingsSection title="Agent calls" testId="settings-voice-honest">
        <SettingsRow label="Microphone and speakers" description="Chrome's default devices. Choose hardware in the browser — not here." />
      </SettingsSection>
    </>
  );
}

export function ShortcutsSection() {
  return (
    <SettingsSection testId="settings-shortcuts-table">
      {KEYBOARD_SHORTCUTS.map(({ keys, action }) => (
        <SettingsRow key={keys} label={action}>
          <kbd className="rounded border border-border bg-muted px-2 py-0.5 font-mono text-xs text-foreground">{keys}</kbd>
        </SettingsRow>
      ))}
    </SettingsSection>
  );
}

export function CustomEmojiSection() {
  const { customEmoji } = useSettings();
  const update = useSettingsWrite();
  return (
    <>
      <SettingsSection title="Library">
        {customEmoji.length === 0 ? (
          <SettingsRow label="No custom emoji yet" description="Add a shortcode to use in the composer." />
        ) : (
          customEmoji.map((entry, index) => (
            <SettingsRow key={`${index}-${entry.shortcode}`} label={`:${entry.shortcode}:`} description={entry.emoji}>
              <Button
                size="sm"
                variant="outline"
                data-testid={`settings-emoji-remove-${entry.shortcode}`}
                onClick={() => update((current) => ({ customEmoji: withoutEntryAt(current.customEmoji, index) }))}
              >
                Remove
              </Button>
            </SettingsRow>
          ))
        )}
      </SettingsSection>
      <Button data-testid="settings-emoji-add" onClick={() => update((current) => ({ customEmoji: withNewCustomEmoji(current.customEmoji) }))}>
        Add emoji
      </Button>
    </>
  );
}

/** The local date and time of a stored export time, or "Never". */
export function lastExportText(value: string | number | null | undefined): string {
  if (value === null || value === undefined || value === "") return "Never";
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? "Never" : date.toLocaleString();
}

export function LocalArchiveSection() {
  const { localArchive } = useSettings();
  const update = useSettingsWrite();
  // A mock: exporting only records the time; nothing is written to disk.
  const setExportedAt = (lastExportAt: string | null) => update((current) => ({ localArchive: { ...current.localArchive, lastExportAt } }));
  return (
    <>
      <SettingsIntro>
        Export or clear a mock local message archive for this device. Last export: {lastExportText(localArchive.lastExportAt)}
      </SettingsIntro>
      <SettingsSection>
        <SettingsRow label="Export archive" description="Save a JSON snapshot to your downloads folder.">
          <Button size="sm" variant="outline" data-testid="settings-archive-export" onClick={() => setExportedAt(new Date().toISOString())}>
            Export
          </Button>
        </SettingsRow>
        <SettingsRow label="Clear local cache" description="Removes exported timestamps only.">
          <Button size="sm" variant="outline" data-testid="settings-archive-clear" onClick={() => setExportedAt(null)}>
            Clear
          </Button>
        </SettingsRow>
      </SettingsSection>
    </>
  );
}

export function ChannelTemplatesSection() {
  return (
    <SettingsSection title="Templates">
      {DEFAULT_CHANNEL_TEMPLATES.map((template) => (
        <SettingsRow
          key={template.id}
          testId={`settings-template-${template.id}`}
          label={`#${template.name}`}
          description={`${template.description} · ${template.visibility}`}
        >
          <Button size="sm" variant="outline" onClick={() => saveCreateChannelDraft(template.name, template.visibility)}>
            Apply
          </Button>
        </SettingsRow>
      ))}
    </SettingsSection>
  );
}
