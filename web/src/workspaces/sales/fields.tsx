// The small form and status pieces the CRM's tabs and editors share.
import type { ReactNode } from "react";
import { cn } from "../../platform/ui/cn";

export const INPUT_CLASS = "w-full rounded-md border border-border bg-background px-2 py-1.5 text-sm text-foreground placeholder:text-muted-foreground";

/** A labelled field: the label text above the control, an optional hint below it (not part of the label). */
export function Field({ label, hint, children, className }: { label: string; hint?: ReactNode; children: ReactNode; className?: string }) {
  return (
    <div className={cn("space-y-1 text-sm", className)}>
      <label className="block space-y-1">
        <span className="text-muted-foreground">{label}</span>
        {children}
      </label>
      {hint && <p className="text-xs text-muted-foreground">{hint}</p>}
    </div>
  );
}

/** A quiet line for loading and empty states. */
export function StatusLine({ children, testId }: { children: ReactNode; testId?: string }) {
  return (
    <p data-testid={testId} className="py-3 text-sm text-muted-foreground">
      {children}
    </p>
  );
}

/** A failure's text; nothing when there is none. */
export function ErrorLine({ message, testId }: { message: string | null | undefined; testId?: string }) {
  if (!message) return null;
  return (
    <p data-testid={testId} role="alert" className="text-sm text-destructive">
      {message}
    </p>
  );
}

/** The message of a failure, else the fallback text. */
export function failureText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

/** A select of "None" and the given choices. */
export function ChoiceSelect({
  value,
  onChange,
  choices,
  none = "None",
}: {
  value: string;
  onChange(value: string): void;
  choices: readonly { id: string; label: string }[];
  none?: string;
}) {
  return (
    <select className={INPUT_CLASS} value={value} onChange={(e) => onChange(e.target.value)}>
      <option value="">{none}</option>
      {choices.map((choice) => (
        <option key={choice.id} value={choice.id}>
          {choice.label}
        </option>
      ))}
    </select>
  );
}

/** Labelled facts of a record; those without a value are left out, and nothing shows without any. */
export function FactList({ facts }: { facts: readonly (readonly [string, string | null | undefined])[] }) {
  const shown = facts.filter(([, value]) => value);
  if (shown.length === 0) return null;
  return (
    <dl className="mt-4 grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm">
      {shown.map(([label, value]) => (
        <div key={label} className="contents">
          <dt className="text-muted-foreground">{label}</dt>
          <dd className="min-w-0 break-words text-foreground">{value}</dd>
        </div>
      ))}
    </dl>
  );
}
