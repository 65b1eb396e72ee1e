import { useState } from "react";
import { FileText } from "lucide-react";
import type { MediaAttachment } from "../events";
import { attachmentFileName, downloadAttachment, formatFileSize } from "./attachments";

export interface ChatAttachmentProps {
  attachment: MediaAttachment;
  tenantUrl?: string | null;
}

/** A file attachment: its name and size; a click downloads it. */
export function ChatAttachmentFile({ attachment, tenantUrl }: ChatAttachmentProps) {
  const [busy, setBusy] = useState(false);
  const name = attachmentFileName(attachment);
  const download = async () => {
    setBusy(true);
    try {
      await downloadAttachment(attachment, tenantUrl);
    } catch {
      // A download that fails leaves nothing behind and says nothing.
    } finally {
      setBusy(false);
    }
  };
  return (
    <button
      type="button"
      data-testid="chat-attachment-file"
      disabled={busy}
      onClick={() => void download()}
      className="inline-flex max-w-full items-center gap-2 rounded-md border border-border bg-muted/40 px-3 py-2 text-left text-sm text-foreground hover:bg-accent disabled:opacity-60"
    >
      <FileText className="h-4 w-4 shrink-0 text-muted-foreground" aria-hidden="true" />
      <span className="truncate">{name}</span>
      {attachment.size > 0 ? <span className="shrink-0 text-xs text-muted-foreground">{formatFileSize(attachment.size)}</span> : null}
    </button>
  );
}
