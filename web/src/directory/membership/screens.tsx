// The full-window screens of the membership gate. Texts are the product's own; every element a
// test reads carries its test id.
import type { ReactNode } from "react";
import { Button } from "../../platform/ui/Button";

function FullWindow({ testId, children }: { testId: string; children: ReactNode }) {
  return (
    <div data-testid={testId} role="dialog" aria-modal="true" className="fixed inset-0 z-50 flex items-center justify-center bg-background/80 p-6 backdrop-blur-sm">
      <div className="w-full max-w-md space-y-3 rounded-xl border border-border bg-card p-6 text-card-foreground shadow-lg">{children}</div>
    </div>
  );
}

function Spinner() {
  return <div aria-hidden="true" className="mx-auto h-6 w-6 animate-spin rounded-full border-2 border-muted-foreground border-t-transparent" />;
}

export interface CommunitySwitchOverlayProps {
  communityHost: string;
  reconnecting?: boolean;
  timedOut?: boolean;
  onRetry?: () => void;
  onReload?: () => void;
}

export function CommunitySwitchOverlay({ communityHost, reconnecting = false, timedOut = false, onRetry, onReload }: CommunitySwitchOverlayProps) {
  return (
    <FullWindow testId="membership-gate-loading">
      <h2 className="text-lg font-semibold">{reconnecting ? "Connecting to community" : "Checking community membership"}</h2>
      <p className="text-sm text-muted-foreground">
        {reconnecting ? `Opening ${communityHost}…` : `Verifying your access to ${communityHost}…`}
      </p>
      {timedOut ? (
        <div data-testid="membership-gate-timeout" className="space-y-3">
          <p className="text-sm">This is taking longer than expected. Retry the connection or reload.</p>
          <div className="flex gap-2">
            {onRetry ? (
              <Button data-testid="membership-gate-timeout-retry" onClick={onRetry}>
                Retry connection
              </Button>
            ) : null}
            {onReload ? (
              <Button data-testid="membership-gate-timeout-reload" variant="outline" onClick={onReload}>
                Reload
              </Button>
            ) : null}
          </div>
        </div>
      ) : (
        <Spinner />
      )}
    </FullWindow>
  );
}

export interface PreviewIdentityRequiredScreenProps {
  communityHost: string;
  message?: string | null;
  onRetry: () => void;
}

export function PreviewIdentityRequiredScreen({ communityHost, message, onRetry }: PreviewIdentityRequiredScreenProps) {
  return (
    <FullWindow testId="preview-identity-required">
      <h2 className="text-lg font-semibold">Preview identity required</h2>
      <p className="text-sm text-muted-foreground">
        {`This preview uses your Host identity from the server, mapped by your sign-in. We could not load it for ${communityHost}. Do not redeem an invite or generate a new key — refresh after the identity mapping is fixed.`}
      </p>
      {message ? (
        <p data-testid="preview-identity-required-message" className="text-sm text-destructive">
          {message}
        </p>
      ) : null}
      <Button data-testid="preview-identity-required-retry" onClick={onRetry}>
        Retry
      </Button>
    </FullWindow>
  );
}

export interface MembershipErrorScreenProps {
  communityHost: string;
  message: string;
  onRetry: () => void;
  onJoinWithInvite: () => void;
}

export function MembershipErrorScreen({ communityHost, message, onRetry, onJoinWithInvite }: MembershipErrorScreenProps) {
  return (
    <FullWindow testId="membership-gate-error">
      <h2 className="text-lg font-semibold">Could not reach community directory</h2>
      <p className="text-sm text-muted-foreground">
        {`We could not verify membership for ${communityHost}. Check your connection, retry, or join with an invite code from your community admin.`}
      </p>
      <p data-testid="membership-gate-error-message" className="text-sm text-destructive">
        {message}
      </p>
      <div className="flex gap-2">
        <Button data-testid="membership-gate-retry" onClick={onRetry}>
          Retry
        </Button>
        <Button data-testid="membership-gate-join" variant="outline" onClick={onJoinWithInvite}>
          Join with invite code
        </Button>
      </div>
    </FullWindow>
  );
}
