// The pickers of Settings → Appearance.
import { Check } from "lucide-react";
import { cn } from "../../platform/ui/cn";
import { shownThreadLayout, isCurrentAccent, colorInputValue, type ThreadLayoutChoice } from "./appearanceRules";
import { ACCENT_PRESETS, COLOR_MODE_OPTIONS, THEME_OPTIONS } from "./fixedData";
import { SegmentedControl } from "./controls";
import { SettingsRow } from "./layout";
import type { AppearanceSettings } from "../../platform/settings";

type ColorMode = (typeof COLOR_MODE_OPTIONS)[number]["id"];

export function ColorModePicker({ value, onChange }: { value: string; onChange: (mode: ColorMode) => void }) {
  return (
    <SegmentedControl<string>
      value={value}
      onChange={(id) => onChange(id as ColorMode)}
      options={COLOR_MODE_OPTIONS}
      testId="settings-color-mode"
      label="Color mode"
    />
  );
}

export function ThemePicker({ value, onChange }: { value: string; onChange: (theme: string) => void }) {
  return (
    <div data-testid="settings-theme-picker" className="grid grid-cols-1 gap-3 p-4 sm:grid-cols-3">
      {THEME_OPTIONS.map((option) => {
        const chosen = option.id === value;
        return (
          <button
            key={option.id}
            type="button"
            data-testid={`settings-theme-${option.id}`}
            aria-pressed={chosen}
            onClick={() => onChange(option.id)}
            className={cn(
              "relative flex flex-col overflow-hidden rounded-lg border bg-background text-left transition-colors focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring",
              chosen ? "border-primary ring-2 ring-primary" : "border-border hover:border-foreground/30",
            )}
          >
            <div aria-hidden="true" className="h-14" style={{ background: option.preview }} />
            <div className="space-y-0.5 p-3">
              <div className="text-sm font-medium text-foreground">{option.label}</div>
              <div className="text-xs text-muted-foreground">{option.description}</div>
            </div>
            {chosen ? (
              <span className="absolute top-2 right-2 inline-flex size-5 items-center justify-center rounded-full bg-primary text-primary-foreground">
                <Check aria-hidden="true" className="size-3" />
              </span>
            ) : null}
          </button>
        );
      })}
    </div>
  );
}

export function AccentPicker({ value, onChange }: { value: string; onChange: (color: string) => void }) {
  return (
    <div data-testid="settings-accent-picker">
      <SettingsRow label="Accent color" description="Applies to primary actions and highlights.">
        {ACCENT_PRESETS.map((preset) => {
          const current = isCurrentAccent(preset.color, value);
          return (
            <button
              key={preset.color}
              type="button"
              title={preset.label}
              aria-label={preset.label}
              aria-pressed={current}
              data-testid={`settings-accent-preset-${preset.color.slice(1)}`}
              onClick={() => onChange(preset.color)}
              className={cn(
                "size-6 rounded-full border border-border transition-transform focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring",
                current && "ring-2 ring-foreground ring-offset-2 ring-offset-background",
              )}
              style={{ backgroundColor: preset.color }}
            />
          );
        })}
        <input
          type="color"
          aria-label="Custom accent color"
          data-testid="settings-accent-color"
          value={colorInputValue(value)}
          onChange={(event) => onChange(event.target.value)}
          className="h-7 w-9 cursor-pointer rounded border border-border bg-transparent"
        />
      </SettingsRow>
    </div>
  );
}

const THREAD_LAYOUT_OPTIONS = [
  { id: "comfortable", label: "Comfortable" },
  { id: "compact", label: "Compact" },
] as const;

export function ThreadLayoutPicker({
  appearance,
  onChange,
}: {
  appearance: Pick<AppearanceSettings, "threadLayout" | "conversationDensity">;
  onChange: (choice: ThreadLayoutChoice) => void;
}) {
  return (
    <SegmentedControl<ThreadLayoutChoice>
      value={shownThreadLayout(appearance)}
      onChange={onChange}
      options={THREAD_LAYOUT_OPTIONS}
      testId="settings-thread-layout"
      label="Thread layout"
    />
  );
}
