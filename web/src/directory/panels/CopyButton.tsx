import { useEffect, useState } from "react";
import { Button } from "../../platform/ui/Button";
import { copyToClipboard } from "../../shell/roster";

export const COPIED_MS = 1_500;

/** Copies `text`; reads "Copied" for a moment after; a refused clipboard goes to `onError`. */
export function CopyButton({ text, label, testId, onError }: { text: string; label: string; testId: string; onError: (message: string) => void }) {
  const [copiedAt, setCopiedAt] = useState<number | null>(null);
  useEffect(() => {
    if (copiedAt === null) return;
    const timer = setTimeout(() => setCopiedAt(null), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copiedAt]);
  return (
    <Button
      size="sm"
      variant="outline"
      data-testid={testId}
      onClick={() => {
        copyToClipboard(text).then(
          () => setCopiedAt(Date.now()),
          (reason: unknown) => onError(reason instanceof Error && reason.message ? reason.message : "Could not copy"),
        );
      }}
    >
      {copiedAt === null ? label : "Copied"}
    </Button>
  );
}
