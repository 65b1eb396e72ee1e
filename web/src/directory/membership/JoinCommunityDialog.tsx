// The onboarding dialog: a community host and an invite code (typed, or pasted as a join link)
// redeemed for this device's key, then the community made active.
import { useState, type FormEvent } from "react";
import { X } from "lucide-react";
import { Button } from "../../platform/ui/Button";
import { Field, FIELD_CLASS } from "../../shell/FormField";
import { redeemInvite } from "../client";
import {
  JOIN_HOST_EXAMPLE,
  activateCommunityForHost,
  directoryContextForHost,
  initialJoinFields,
  normalizeInviteInput,
  parseInviteInput,
  redeemErrorMessage,
} from "./joinLinks";

export interface JoinCommunityDialogProps {
  pubkey: string;
  initialCode?: string;
  initialHost?: string;
  dismissible?: boolean;
  onComplete: () => void;
  onDismiss?: () => void;
}

export function JoinCommunityDialog({ pubkey, initialCode = "", initialHost = "", dismissible = true, onComplete, onDismiss }: JoinCommunityDialogProps) {
  const [initial, setInitial] = useState({ initialCode, initialHost });
  const [fields, setFields] = useState(() => initialJoinFields(initialCode, initialHost));
  // New initial values (another join link) give both fields again.
  if (initial.initialCode !== initialCode || initial.initialHost !== initialHost) {
    setInitial({ initialCode, initialHost });
    setFields(initialJoinFields(initialCode, initialHost));
  }
  const [displayName, setDisplayName] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const changeCode = (text: string) => {
    const { code, host } = normalizeInviteInput(text);
    setFields((current) => ({ code, host: host ?? current.host }));
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const parsed = parseInviteInput(fields.code);
    const communityText = fields.host.trim() || (parsed.host ?? "");
    if (communityText === "") {
      setError("Enter a community URL");
      return;
    }
    let ctx;
    try {
      ctx = directoryContextForHost(communityText, pubkey);
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
      return;
    }
    const code = (parsed.code ?? fields.code).trim();
    if (code === "") {
      setError("Enter an invite code");
      return;
    }
    setBusy(true);
    setError(null);
    try {
      const name = displayName.trim();
      await redeemInvite(ctx, { code, pubkey, ...(name !== "" ? { displayName: name } : {}) });
      if (activateCommunityForHost(ctx.communityHost) === null) {
        setError(`Joined, but could not switch to ${ctx.communityHost}. Re-open the app or switch communities in Settings.`);
      } else {
        onComplete();
      }
    } catch (failure) {
      setError(redeemErrorMessage(failure, ctx.communityHost));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-background/60 p-6 backdrop-blur-md">
      <form
        data-testid="community-onboarding"
        role="dialog"
        aria-modal="true"
        aria-labelledby="onboarding-title"
        onSubmit={(event) => void submit(event)}
        className="relative w-full max-w-md space-y-4 rounded-xl border border-border bg-card p-6 text-card-foreground shadow-lg"
      >
        {dismissible ? (
          <button
            type="button"
            data-testid="onboarding-dismiss"
            aria-label="Close"
            onClick={onDismiss}
            className="absolute top-3 right-3 rounded-md p-1 text-muted-foreground hover:bg-accent"
          >
            <X className="h-4 w-4" aria-hidden="true" />
          </button>
        ) : null}
        <div className="space-y-1">
          <h2 id="onboarding-title" className="text-lg font-semibold">
            Join your community
          </h2>
          <p className="text-sm text-muted-foreground">
            Enter the community Host, then paste the invite code from your admin. Your identity stays on this device — no separate login.
          </p>
        </div>
        <Field label="Community URL" htmlFor="onboarding-community-host">
          <input
            id="onboarding-community-host"
            data-testid="onboarding-community-host"
            className={FIELD_CLASS}
            placeholder={JOIN_HOST_EXAMPLE}
            autoComplete="off"
            spellCheck={false}
            disabled={busy}
            value={fields.host}
            onChange={(event) => {
              const host = event.target.value;
              setFields((current) => ({ ...current, host }));
            }}
          />
        </Field>
        <Field label="Invite code" htmlFor="onboarding-invite-code">
          <input
            id="onboarding-invite-code"
            data-testid="onboarding-invite-code"
            className={FIELD_CLASS}
            placeholder="ABC12345"
            required
            autoComplete="off"
            spellCheck={false}
            disabled={busy}
            value={fields.code}
            onChange={(event) => changeCode(event.target.value)}
          />
        </Field>
        <Field label="Display name (optional)" htmlFor="onboarding-display-name">
          <input
            id="onboarding-display-name"
            data-testid="onboarding-display-name"
            className={FIELD_CLASS}
            placeholder="Your name"
            disabled={busy}
            value={displayName}
            onChange={(event) => setDisplayName(event.target.value)}
          />
        </Field>
        {error ? (
          <p data-testid="onboarding-error" role="alert" className="text-sm text-destructive">
            {error}
          </p>
        ) : null}
        <div className="flex justify-end gap-2">
          {dismissible ? (
            <Button data-testid="onboarding-cancel" variant="outline" disabled={busy} onClick={onDismiss}>
              Cancel
            </Button>
          ) : null}
          <Button data-testid="onboarding-submit" type="submit" disabled={busy}>
            {busy ? "Joining…" : "Redeem invite"}
          </Button>
        </div>
      </form>
    </div>
  );
}
