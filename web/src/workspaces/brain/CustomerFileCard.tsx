import type { CustomerFile } from "./reply";

/** One customer file read out of a brain answer: name, contact id, source, fields and summary. */
export function CustomerFileCard({ file }: { file: CustomerFile }) {
  return (
    <article data-testid="brain-forth-card" className="w-full min-w-64 rounded-xl border border-border bg-card px-3 py-2 text-sm text-card-foreground">
      <header className="flex flex-wrap items-baseline justify-between gap-x-3 gap-y-0.5">
        <h3 data-testid="brain-forth-name" className="font-semibold">
          {file.displayName}
        </h3>
        <span data-testid="brain-forth-id" className="font-mono text-xs text-muted-foreground">
          {file.contactId}
        </span>
      </header>
      {file.source !== undefined && <p className="text-xs text-muted-foreground">{file.source}</p>}
      {file.fields.length > 0 && (
        <dl className="mt-2 grid grid-cols-[auto_1fr] gap-x-3 gap-y-0.5">
          {file.fields.map((field, i) => (
            <div key={i} className="contents">
              <dt className="text-muted-foreground">{field.label}</dt>
              <dd className="min-w-0 break-words">{field.value}</dd>
            </div>
          ))}
        </dl>
      )}
      {file.summary !== undefined && <p className="mt-2 whitespace-pre-wrap break-words">{file.summary}</p>}
    </article>
  );
}
