import type { FormEvent } from "react";
import { Button } from "../../platform/ui/Button";
import type { MarketplacePlugin } from "./catalog";

export interface PluginCredentialsFormProps {
  plugin: MarketplacePlugin;
  values: Record<string, string>;
  busy: boolean;
  onChange: (name: string, value: string) => void;
  onSubmit: (plugin: MarketplacePlugin) => void;
  onCancel: () => void;
}

/** The API credentials of one plugin, typed in; what is typed stays in the dialog's state. */
export function PluginCredentialsForm({ plugin, values, busy, onChange, onSubmit, onCancel }: PluginCredentialsFormProps) {
  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    onSubmit(plugin);
  };
  return (
    <form
      data-testid={`plugin-apikey-form-${plugin.id}`}
      aria-label={`Connect ${plugin.name}`}
      className="flex flex-col gap-3 rounded-xl border border-border bg-card p-4 text-card-foreground"
      onSubmit={submit}
      autoComplete="off"
    >
      <h4 className="text-sm font-semibold">Connect {plugin.name}</h4>
      <p className="text-xs text-muted-foreground">Stored per user + Host in user_connectors. Secrets never go to Settings.</p>
      {(plugin.apiKeyFields ?? []).map((field) => {
        const id = `plugin-apikey-${plugin.id}-${field.name}`;
        return (
          <label key={field.name} htmlFor={id} className="flex flex-col gap-1 text-xs font-medium">
            {field.label}
            <input
              id={id}
              data-testid={id}
              name={field.name}
              type={field.secret ? "password" : "text"}
              required={field.required}
              autoComplete={field.secret ? "new-password" : "off"}
              spellCheck={false}
              value={values[field.name] ?? ""}
              onChange={(event) => onChange(field.name, event.target.value)}
              className="h-9 rounded-md border border-border bg-background px-3 text-sm text-foreground"
            />
          </label>
        );
      })}
      <div className="flex justify-end gap-2">
        <Button size="sm" variant="ghost" data-testid={`plugin-apikey-cancel-${plugin.id}`} onClick={onCancel}>
          Cancel
        </Button>
        <Button size="sm" type="submit" data-testid={`plugin-apikey-save-${plugin.id}`} disabled={busy}>
          {busy ? "Saving…" : "Connect"}
        </Button>
      </div>
    </form>
  );
}
