// One person or bot in the picker: a checkbox, a round avatar with the label's first character, the
// label and its subtitle. The whole row toggles the choice.
import type { PickerOption } from "./options";

export interface InviteOptionRowProps {
  invite: PickerOption;
  checked: boolean;
  onToggle(id: string): void;
  testIdPrefix: string;
}

/** The label in lower case with every run of white space as one "-". */
export function inviteOptionSlug(label: string): string {
  return label.toLowerCase().replace(/\s+/g, "-");
}

export function InviteOptionRow({ invite, checked, onToggle, testIdPrefix }: InviteOptionRowProps) {
  const slug = inviteOptionSlug(invite.label);
  const initial = Array.from(invite.label.trim())[0] ?? "?";
  return (
    <label
      data-testid={`${testIdPrefix}-${slug}`}
      className="flex cursor-pointer items-center gap-2 rounded-md px-2 py-1.5 text-sm hover:bg-muted"
    >
      <input
        type="checkbox"
        data-testid={`${testIdPrefix}-check-${slug}`}
        checked={checked}
        onChange={() => onToggle(invite.id)}
        className="h-4 w-4 shrink-0 accent-primary"
      />
      <span
        aria-hidden="true"
        className="flex h-7 w-7 shrink-0 items-center justify-center rounded-full bg-muted text-xs font-semibold text-muted-foreground uppercase"
      >
        {initial}
      </span>
      <span className="min-w-0 flex-1">
        <span className="block truncate">{invite.label}</span>
        {invite.subtitle ? <span className="block truncate text-xs text-muted-foreground">{invite.subtitle}</span> : null}
      </span>
    </label>
  );
}
