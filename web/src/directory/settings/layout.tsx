import type { ReactNode } from "react";

export interface SettingsSectionProps {
  title?: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  testId?: string;
}

/** A titled group of rows: the heading block (when there is a title or a description) above a bordered box. */
export function SettingsSection({ title, description, children, testId }: SettingsSectionProps) {
  const hasHeading = Boolean(title) || Boolean(description);
  return (
    <section data-testid={testId} className="space-y-2">
      {hasHeading ? (
        <div className="px-1">
          {title ? <h2 className="text-sm font-semibold text-foreground">{title}</h2> : null}
          {description ? <p className="text-sm text-muted-foreground">{description}</p> : null}
        </div>
      ) : null}
      <div className="divide-y divide-border overflow-hidden rounded-lg border border-border bg-card">{children}</div>
    </section>
  );
}

export interface SettingsRowProps {
  label: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  testId?: string;
}

/** One setting: its label and description on the left, its control on the right. */
export function SettingsRow({ label, description, children, testId }: SettingsRowProps) {
  return (
    <div data-testid={testId} className="flex min-h-16 items-center justify-between gap-4 px-4 py-3">
      <div className="min-w-0">
        <div className="text-sm font-medium text-foreground">{label}</div>
        {description ? <div className="mt-0.5 text-xs text-muted-foreground">{description}</div> : null}
      </div>
      <div className="flex shrink-0 items-center gap-2">{children}</div>
    </div>
  );
}

/** The paragraph that opens a settings page. */
export function SettingsIntro({ children }: { children?: ReactNode }) {
  return <p className="text-sm leading-relaxed text-muted-foreground">{children}</p>;
}
