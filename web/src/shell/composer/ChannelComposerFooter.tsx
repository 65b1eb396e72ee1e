// The foot of a channel screen: relay connection state, send and upload messages, the attached
// files, and the composer. The whole footer is a drop target for files.

import { X } from "lucide-react";
import type { MediaAttachment } from "../../chat/events";
import { attachmentFileName } from "../../chat/media/attachments";
import { cn } from "../../platform/ui/cn";
import { WorkingIndicator } from "../WorkingIndicator";
import { Composer } from "./Composer";
import { composerPlaceholder, type MentionCandidate } from "./composerText";
import type { ChannelSend } from "./useChannelSend";

export const CONNECTING_LABEL = "Connecting to community chat";
export const SELECT_CHANNEL_PLACEHOLDER = "Select a channel…";
export const DEMO_PLACEHOLDER = "Demo thread — community chat optional";
export const THREAD_PLACEHOLDER = "Reply in thread…";

/**
 * Props, all plain values:
 * - `send`: the result of `useChannelSend` for this screen;
 * - `canSend`: the same flag given to `useChannelSend` (a relay channel is shown, relay connected);
 * - `connected`: the relay is connected; `connecting`: it is connecting or authenticating;
 * - `label`: the conversation's label (entry label, else the header's fallback title);
 * - `inThread`: a thread is open, and what is sent goes into it;
 * - `mentionCandidates`: {id, label} of the members who can be mentioned.
 */
export interface ChannelComposerFooterProps {
  send: ChannelSend;
  canSend: boolean;
  connected: boolean;
  connecting: boolean;
  label: string | null | undefined;
  inThread?: boolean;
  mentionCandidates?: readonly MentionCandidate[];
}

export function footerPlaceholder(canSend: boolean, connected: boolean, label: string | null | undefined, inThread = false): string {
  if (canSend) return inThread ? THREAD_PLACEHOLDER : composerPlaceholder(label);
  return connected ? SELECT_CHANNEL_PLACEHOLDER : DEMO_PLACEHOLDER;
}

/** The files attached to the message being written, each with its remove button. */
export function AttachmentChips({ attachments, onRemove }: { attachments: readonly MediaAttachment[]; onRemove: (url: string) => void }) {
  return (
    <ul data-testid="channel-composer-attachments" className="flex flex-wrap gap-1.5">
      {attachments.map((attachment) => {
        const name = attachmentFileName(attachment);
        return (
          <li key={attachment.url} className="flex max-w-56 items-center gap-1 rounded-md border border-border bg-muted px-2 py-0.5 text-xs">
            <span className="truncate">{name}</span>
            <button
              type="button"
              data-testid="channel-composer-remove-attachment"
              aria-label={`Remove ${name}`}
              className="rounded p-0.5 text-muted-foreground hover:bg-accent hover:text-accent-foreground"
              onClick={() => onRemove(attachment.url)}
            >
              <X aria-hidden="true" className="h-3 w-3" />
            </button>
          </li>
        );
      })}
    </ul>
  );
}

export function ChannelComposerFooter({ send, canSend, connected, connecting, label, inThread = false, mentionCandidates }: ChannelComposerFooterProps) {
  const { attachments: files } = send;
  const busy = send.sending || files.uploading;
  return (
    <div
      data-testid="channel-composer-footer"
      className={cn("flex flex-col gap-1.5 border-t border-border p-3 transition-colors", files.isDragOver && "bg-primary/5")}
      onDragEnter={files.handleDragEnter}
      onDragLeave={files.handleDragLeave}
      onDragOver={files.handleDragOver}
      onDrop={files.handleDrop}
    >
      {connecting && (
        <div data-testid="relay-connecting">
          <WorkingIndicator label={CONNECTING_LABEL} />
        </div>
      )}
      {send.sendError && (
        <p data-testid="channel-composer-error" role="alert" className="text-sm text-destructive">
          {send.sendError}
        </p>
      )}
      {send.sentVisible && (
        <p data-testid="channel-composer-sent" role="status" className="text-xs text-muted-foreground">
          Message sent
        </p>
      )}
      {files.uploadError && (
        <p data-testid="channel-composer-upload-error" role="alert" className="text-sm text-destructive">
          {files.uploadError}
        </p>
      )}
      {canSend && files.attachments.length > 0 && <AttachmentChips attachments={files.attachments} onRemove={files.removeAttachment} />}
      {files.isDragOver && (
        <p data-testid="channel-composer-drop" className="rounded-md border border-dashed border-primary px-3 py-2 text-center text-sm text-primary">
          Drop files to attach
        </p>
      )}
      <Composer
        draft={send.draft}
        onDraftChange={send.setDraft}
        placeholder={footerPlaceholder(canSend, connected, label, inThread)}
        disabled={!canSend}
        sending={busy}
        canSubmit={send.canSubmit}
        onSubmit={send.submit}
        inputTestId="channel-composer-input"
        sendTestId="channel-composer-send"
        mentionCandidates={mentionCandidates}
        canAttach={canSend}
        attach={files}
        replyTo={send.replyTo}
        onClearReply={() => send.setReplyTo(null)}
      />
    </div>
  );
}
