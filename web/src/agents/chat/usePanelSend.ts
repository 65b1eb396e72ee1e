// Sending from an agent chat panel: the draft, the reply target, the attachments, the pending own
// message until its row arrives, and the give-back after a failure, which merges into whatever
// the member typed, chose or attached since instead of replacing it.
import { useCallback, useLayoutEffect, useRef, useState } from "react";
import type { ChatRow } from "../../chat/chatRows";
import type { MediaAttachment } from "../../chat/events";
import { createPendingMessage, restoredDraft, type ComposerReplyTarget, type PendingMessage } from "../../shell/composer/pendingMessage";
import { useAttachments, type Attachments } from "../../shell/composer/useAttachments";
import { pendingArrived } from "./panelRows";

/**
 * Sends a message: called as (text), (text, attachments), (text, attachments, reply) or
 * (text, undefined, reply). A rejection (or a throw) is the failure; its text is shown.
 */
export type AgentSendHandler = (text: string, attachments?: MediaAttachment[], replyTo?: ComposerReplyTarget) => unknown;

export interface PanelSendOptions {
  canSend: boolean;
  sending: boolean;
  tenantUrl: string | null | undefined;
  /** The conversation's rows, in which the pending message's own row is looked for. */
  rows: readonly ChatRow[];
  onSend?: AgentSendHandler;
}

export interface PanelSend {
  draft: string;
  setDraft: (draft: string) => void;
  replyTo: ComposerReplyTarget | null;
  setReplyTo: (reply: ComposerReplyTarget | null) => void;
  attachments: Attachments;
  /** The pending message while its row has not arrived. */
  pending: PendingMessage | null;
  /** The text of the last failed send (or other write of the panel), until the next send. */
  localError: string | null;
  /** Shows a failed write of the panel where a failed send shows. */
  showError: (text: string) => void;
  canSubmit: boolean;
  submit: () => void;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error)) || "Could not send the message.";

export function usePanelSend({ canSend, sending, tenantUrl, rows, onSend }: PanelSendOptions): PanelSend {
  const [draft, setDraft] = useState("");
  const [replyTo, setReplyTo] = useState<ComposerReplyTarget | null>(null);
  const [pending, setPending] = useState<PendingMessage | null>(null);
  const [localError, setLocalError] = useState<string | null>(null);
  const attachments = useAttachments(tenantUrl, canSend);
  const { uploading, clearAttachments, restoreAttachments } = attachments;

  // `submit` stays the same function while the member types, so the composer is all that redraws.
  const latest = useRef({ draft, replyTo, rows, onSend, canSend, sending, uploading, files: attachments.attachments });
  useLayoutEffect(() => {
    latest.current = { draft, replyTo, rows, onSend, canSend, sending, uploading, files: attachments.attachments };
  });

  const arrived = pendingArrived(rows, pending);
  if (arrived) setPending(null);

  const submit = useCallback(() => {
    const now = latest.current;
    const text = now.draft.trim();
    const files = now.files;
    if ((text === "" && files.length === 0) || now.sending || !now.canSend || now.uploading) return;
    const reply = now.replyTo;
    const mine = createPendingMessage(text, files, reply, now.rows.map((row) => row.id));
    setDraft("");
    setReplyTo(null);
    setLocalError(null);
    setPending(mine);
    clearAttachments();
    // The latest state, also for a second submit before this render is drawn.
    latest.current = { ...now, draft: "", replyTo: null, files: [] };

    const args: Parameters<AgentSendHandler> = [text];
    if (files.length > 0) args.push(files);
    if (reply) {
      if (files.length === 0) args.push(undefined);
      args.push(reply);
    }
    void (async () => {
      try {
        await now.onSend?.(...args);
      } catch (error) {
        setPending((current) => (current === mine ? null : current));
        setDraft((current) => restoredDraft(text, current));
        setReplyTo((current) => current ?? reply);
        if (files.length > 0) restoreAttachments(files);
        setLocalError(errorText(error));
      }
    })();
  }, [clearAttachments, restoreAttachments]);

  const hasContent = draft.trim() !== "" || attachments.attachments.length > 0;
  return {
    draft,
    setDraft,
    replyTo,
    setReplyTo,
    attachments,
    pending: arrived ? null : pending,
    localError,
    showError: setLocalError,
    canSubmit: canSend && !sending && !uploading && hasContent,
    submit,
  };
}
