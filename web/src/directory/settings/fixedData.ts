// The fixed tables the settings view shows, and the texts and colours of the relay's state.
import { DEFAULT_ACCENT_COLOR } from "./appearanceRules";

export interface KeyboardShortcut {
  keys: string;
  action: string;
}

/** What the shell's shortcuts do; the shortcuts themselves belong to the shell and the palette. */
export const KEYBOARD_SHORTCUTS: readonly KeyboardShortcut[] = [
  { keys: "⌘K / Ctrl+K", action: "Command palette — jump to channel, person, or bot" },
  { keys: "⌘, / Ctrl+,", action: "Open / close Settings" },
  { keys: "Esc", action: "Close Settings or search" },
  { keys: "⌘⇧N / Ctrl+Shift+N", action: "Create channel" },
  { keys: "⌘⇧K / Ctrl+Shift+K", action: "New direct message" },
];

export const COLOR_MODE_OPTIONS = [
  { id: "system", label: "System" },
  { id: "light", label: "Light" },
  { id: "dark", label: "Dark" },
] as const;

export interface ThemeOption {
  id: string;
  label: string;
  description: string;
  /** The preview card's background. */
  preview: string;
}

export const THEME_OPTIONS: readonly ThemeOption[] = [
  { id: "light", label: "Light", description: "Brand-violet wash on light chrome.", preview: "linear-gradient(180deg, #c4bef5, #b0aaed)" },
  { id: "dark", label: "Dark", description: "Brand-violet wash on dark chrome.", preview: "linear-gradient(180deg, #3d3890, #2f2a6a)" },
  {
    id: "kavel",
    label: "Tavrin",
    description: "Gradient sidebar with #635ee7 brand chrome.",
    preview: "linear-gradient(135deg, rgb(99 94 231 / 0.45), #2a2750)",
  },
];

export interface AccentPreset {
  color: string;
  label: string;
}

export const ACCENT_PRESETS: readonly AccentPreset[] = [
  { color: DEFAULT_ACCENT_COLOR, label: "Brand violet" },
  { color: "#5865F2", label: "Discord blurple" },
  { color: "#23a559", label: "Green" },
  { color: "#f23f43", label: "Red" },
  { color: "#faa61a", label: "Amber" },
  { color: "#00a8fc", label: "Sky" },
];

export interface EngineRow {
  id: string;
  name: string;
  status: string;
  detail: string;
}

const PLACEHOLDER_ENGINES: EngineRow[] = ["a", "b", "c", "d", "e"].map((letter) => ({
  id: `custom-${letter}`,
  name: `Custom ${letter.toUpperCase()}`,
  status: "off",
  detail: "Placeholder so this page is taller than a 560px modal.",
}));

export const ENGINE_ROWS: readonly EngineRow[] = [
  { id: "grok", name: "Host default", status: "available", detail: "model-gateway default. Host-scoped." },
  { id: "claude", name: "Claude", status: "needs setup", detail: "Account login lives on the Host, not Electron." },
  { id: "codex", name: "Codex", status: "needs setup", detail: "Device login maps to directory credentials." },
  { id: "openrouter", name: "OpenRouter", status: "available", detail: "openai-compat overlay when allowlisted." },
  { id: "ollama", name: "Ollama", status: "guest only", detail: "Binary lives in the Computer guest, not on your laptop." },
  { id: "gemini", name: "Gemini", status: "off", detail: "Not on the Host allowlist this cut." },
  { id: "cursor", name: "Cursor CLI", status: "off", detail: "Do not vendor. Guest ACP later." },
  ...PLACEHOLDER_ENGINES,
];

/** The chat session's state in words. */
export function relayStatusLabel(state: string | null | undefined, detail?: string | null): string {
  switch (state) {
    case "connected":
      return "Connected";
    case "connecting":
      return "Connecting…";
    case "authenticating":
      return "Authenticating…";
    case "error":
      return detail ? `Error — ${detail}` : "Error";
    default:
      return "Disconnected";
  }
}

/** The colour of the chat session's state. */
export function relayStatusClass(state: string | null | undefined): string {
  switch (state) {
    case "connected":
      return "text-emerald-500";
    case "error":
      return "text-destructive";
    case "connecting":
    case "authenticating":
      return "text-amber-500";
    default:
      return "text-muted-foreground";
  }
}
