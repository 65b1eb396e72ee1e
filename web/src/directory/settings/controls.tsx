import type { ComponentProps } from "react";
import { cn } from "../../platform/ui/cn";
import { SettingsRow } from "./layout";

export interface SettingsSwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  testId?: string;
  /** The switch's accessible name. */
  label?: string;
  disabled?: boolean;
}

/** An on/off switch; a disabled one stays focusable, says so, and ignores clicks. */
export function SettingsSwitch({ checked, onChange, testId, label, disabled = false }: SettingsSwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-disabled={disabled}
      aria-label={label}
      data-testid={testId}
      onClick={() => {
        if (!disabled) onChange(!checked);
      }}
      className={cn(
        "relative inline-flex h-6 w-11 shrink-0 items-center rounded-full border-2 border-transparent transition-colors focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring",
        checked ? "bg-primary" : "bg-input",
        disabled && "cursor-not-allowed opacity-50",
      )}
    >
      <span
        aria-hidden="true"
        className={cn(
          "pointer-events-none block h-5 w-5 rounded-full bg-background shadow-sm transition-transform",
          checked ? "translate-x-5" : "translate-x-0",
        )}
      />
    </button>
  );
}

export interface SettingsToggleRowProps {
  label: string;
  description?: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  /** The switch's test id. */
  testId?: string;
}

/** A row whose control is a switch named by the row's label. */
export function SettingsToggleRow({ label, description, checked, onChange, testId }: SettingsToggleRowProps) {
  return (
    <SettingsRow label={label} description={description}>
      <SettingsSwitch checked={checked} onChange={onChange} testId={testId} label={label} />
    </SettingsRow>
  );
}

const FIELD =
  "h-9 rounded-md border border-input bg-background px-3 text-sm text-foreground shadow-xs focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring disabled:cursor-not-allowed disabled:opacity-50";

export interface SettingsTextInputProps extends Omit<ComponentProps<"input">, "value" | "onChange"> {
  value: string;
  onChange: (value: string) => void;
  testId?: string;
}

export function SettingsTextInput({ value, onChange, testId, placeholder, type = "text", className, ...rest }: SettingsTextInputProps) {
  return (
    <input
      {...rest}
      type={type}
      value={value}
      placeholder={placeholder}
      data-testid={testId}
      onChange={(event) => onChange(event.target.value)}
      className={cn(FIELD, "w-64", className)}
    />
  );
}

export interface SettingsOption<T extends string> {
  value: T;
  label: string;
}

export interface SettingsSelectProps<T extends string> {
  value: T;
  onChange: (value: T) => void;
  testId?: string;
  options: readonly SettingsOption<T>[];
}

export function SettingsSelect<T extends string>({ value, onChange, testId, options }: SettingsSelectProps<T>) {
  return (
    <select value={value} data-testid={testId} onChange={(event) => onChange(event.target.value as T)} className={cn(FIELD, "pr-8")}>
      {options.map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
    </select>
  );
}

export interface SegmentOption<T extends string> {
  id: T;
  label: string;
}

export interface SegmentedControlProps<T extends string> {
  value: T;
  onChange: (id: T) => void;
  options: readonly SegmentOption<T>[];
  /** The group's test id; each button's is "<testId>-<option id>". */
  testId?: string;
  /** The group's accessible name. */
  label?: string;
}

/** A row of buttons of which the one of `value` is pressed. */
export function SegmentedControl<T extends string>({ value, onChange, options, testId, label }: SegmentedControlProps<T>) {
  return (
    <div role="group" aria-label={label} data-testid={testId} className="inline-flex rounded-md border border-border bg-muted p-0.5">
      {options.map((option) => {
        const pressed = option.id === value;
        return (
          <button
            key={option.id}
            type="button"
            aria-pressed={pressed}
            data-testid={testId ? `${testId}-${option.id}` : undefined}
            onClick={() => onChange(option.id)}
            className={cn(
              "rounded px-3 py-1 text-sm font-medium transition-colors focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring",
              pressed ? "bg-background text-foreground shadow-xs" : "text-muted-foreground hover:text-foreground",
            )}
          >
            {option.label}
          </button>
        );
      })}
    </div>
  );
}
