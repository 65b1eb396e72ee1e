// The floating card that offers the update the background check found.
import { APP_TITLE } from "../platform/windowChrome";
import { Button } from "../platform/ui/Button";
import { useUpdateNotice } from "./updateNotice";

export function UpdateNotice() {
  const { pendingVersion, installing, error, install, dismiss } = useUpdateNotice();
  if (pendingVersion === null) return null;
  return (
    <div
      data-testid="update-available-notice"
      role="status"
      className="fixed right-4 bottom-4 z-50 w-[22rem] max-w-[calc(100vw-2rem)] rounded-xl border border-border bg-card p-4 text-card-foreground shadow-lg"
    >
      <p className="text-sm font-semibold">Update available</p>
      <p className="mt-1 text-sm text-muted-foreground">{`${APP_TITLE} ${pendingVersion} is ready to install.`}</p>
      {error !== null && (
        <p data-testid="update-notice-error" className="mt-2 text-sm text-destructive">
          {error}
        </p>
      )}
      <div className="mt-3 flex justify-end gap-2">
        <Button data-testid="update-notice-dismiss" variant="ghost" size="sm" disabled={installing} onClick={dismiss}>
          Later
        </Button>
        <Button data-testid="update-notice-install" size="sm" disabled={installing} onClick={install}>
          {installing ? "Installing…" : "Update"}
        </Button>
      </div>
    </div>
  );
}
