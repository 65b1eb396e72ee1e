// Sending from a channel screen: the draft, reply target and attachments of the composer, the
// pending own row shown until the relay echoes the message, the confirmation after a success and
// the give-back after a failure. One hook per mounted channel screen; mount the screen with the
// channel as its key, so a switch starts a fresh draft.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { ChatRow } from "../../chat/chatRows";
import type { MediaAttachment, RelayMessage } from "../../chat/events";
import { BUILTIN_AGENT_NAME } from "../../chat/agentIdentity";
import { notifySent } from "../sentNotification";
import {
  createPendingMessage,
  messageMatchesPending,
  restoredDraft,
  withPendingRow,
  type ComposerReplyTarget,
  type PendingMessage,
} from "./pendingMessage";
import { useAttachments, type Attachments } from "./useAttachments";

/** How long "Message sent" stays. */
export const SENT_CONFIRMATION_MS = 2_500;
export const SENDING_LABEL = "Sending…";

/**
 * The screen's send action: resolves once the relay accepted the event, fails with a readable
 * error otherwise. Called as (text), (text, attachments), (text, attachments, reply) or
 * (text, undefined, reply).
 */
export type ChannelSendAction = (text: string, attachments?: MediaAttachment[], replyTo?: ComposerReplyTarget) => Promise<unknown>;

export interface ChannelSendOptions {
  /** A relay channel is shown and the relay is connected. */
  canSend: boolean;
  send: ChannelSendAction;
  /** The shown channel's relay messages, in which the echo is looked for. */
  messages: readonly RelayMessage[];
  /** The member's public key; the echo must be by it. */
  ownKey: string | null | undefined;
  /** The conversation's label for the confirmation (entry label, else the header's title). */
  targetLabel: string | null | undefined;
  /** The community's relay URL, for uploads. */
  tenantUrl: string | null | undefined;
  /** The channel is a bot's, and whether its agent is working now. */
  isBotChannel?: boolean;
  agentWorking?: boolean;
  /** The open thread: a message without a reply target of its own goes into it. */
  thread?: ComposerReplyTarget | null;
  /** After a send began; `reply` is where it went in a thread (null for the main list). */
  onSubmitted?: (reply: ComposerReplyTarget | null) => void;
}

export interface ChannelSend {
  draft: string;
  setDraft: (draft: string) => void;
  replyTo: ComposerReplyTarget | null;
  setReplyTo: (reply: ComposerReplyTarget | null) => void;
  attachments: Attachments;
  /** The pending own message while its echo has not arrived. */
  pending: PendingMessage | null;
  sending: boolean;
  sendError: string | null;
  /** Shows a failure where a send's failure shows (another action's, such as a reaction's). */
  showError: (text: string) => void;
  /** "Message sent" is to be shown. */
  sentVisible: boolean;
  canSubmit: boolean;
  submit: () => void;
  /** The list's working widget, and its label. */
  working: boolean;
  workingLabel: string;
  /** The rows with the pending own row at the end while it is not echoed. */
  rowsWithPending: (rows: readonly ChatRow[], ownLabel: string | null | undefined) => readonly ChatRow[];
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error)) || "Could not send the message.";

export function useChannelSend({
  canSend,
  send,
  messages,
  ownKey,
  targetLabel,
  tenantUrl,
  isBotChannel = false,
  agentWorking = false,
  thread = null,
  onSubmitted,
}: ChannelSendOptions): ChannelSend {
  const [draft, setDraft] = useState("");
  const [replyTo, setReplyTo] = useState<ComposerReplyTarget | null>(null);
  const [pending, setPending] = useState<PendingMessage | null>(null);
  const [sending, setSendingState] = useState(false);
  const [sendError, setSendError] = useState<string | null>(null);
  const [sentVisible, setSentVisible] = useState(false);
  const attachments = useAttachments(tenantUrl, canSend);
  const { uploading, clearAttachments, restoreAttachments } = attachments;

  // Read by `submit` and the settle callbacks, which outlive the render that made them.
  const sendingNow = useRef(false);
  const latest = useRef({ draft, messages, targetLabel, send, attachments: attachments.attachments, thread, onSubmitted });
  useLayoutEffect(() => {
    latest.current = { draft, messages, targetLabel, send, attachments: attachments.attachments, thread, onSubmitted };
    sendingNow.current = sending;
  });
  const sentTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const setSending = useCallback((value: boolean) => {
    sendingNow.current = value;
    setSendingState(value);
  }, []);

  useEffect(
    () => () => {
      if (sentTimer.current !== null) clearTimeout(sentTimer.current);
    },
    [],
  );

  const echoed = useMemo(
    () => pending !== null && messages.some((message) => messageMatchesPending(message, pending, ownKey)),
    [messages, pending, ownKey],
  );
  const botBusy = isBotChannel && agentWorking;

  // The echo ends the pending message (and the send, unless a bot's agent is still at work); a
  // bot channel's agent stopping with nothing pending ends the send too.
  if (echoed) setPending(null);
  if (sending && (echoed ? !botBusy : isBotChannel && !agentWorking && pending === null)) setSendingState(false);

  const showSent = useCallback(() => {
    if (sentTimer.current !== null) clearTimeout(sentTimer.current);
    setSentVisible(true);
    sentTimer.current = setTimeout(() => {
      sentTimer.current = null;
      setSentVisible(false);
    }, SENT_CONFIRMATION_MS);
  }, []);

  const hasContent = draft.trim() !== "" || attachments.attachments.length > 0;
  const canSubmit = canSend && !sending && !uploading && hasContent;

  const submit = useCallback(() => {
    const now = latest.current;
    const text = now.draft.trim();
    const files = now.attachments;
    if ((text === "" && files.length === 0) || sendingNow.current || uploading) return;
    const reply = replyTo ?? now.thread;
    setSendError(null);
    setSending(true);
    setPending(createPendingMessage(text, files, reply, now.messages.map((m) => m.id)));
    setDraft("");
    setReplyTo(null);
    clearAttachments();
    now.onSubmitted?.(reply);

    const args: Parameters<ChannelSendAction> = [text];
    if (files.length > 0) args.push(files);
    if (reply) {
      if (files.length === 0) args.push(undefined);
      args.push(reply);
    }
    void (async () => {
      try {
        await now.send(...args);
      } catch (error) {
        // Give everything back without losing what was typed or attached meanwhile.
        setPending(null);
        setSending(false);
        setDraft((current) => restoredDraft(text, current));
        // A message meant for the open thread goes back to it as it was, with no reply banner.
        if (reply !== now.thread) setReplyTo((current) => current ?? reply);
        if (files.length > 0) restoreAttachments(files);
        setSendError(errorText(error));
        return;
      }
      const where = await notifySent({ targetLabel: latest.current.targetLabel, content: text }).catch(() => "inline" as const);
      if (where === "inline") showSent();
    })();
  }, [uploading, replyTo, setSending, clearAttachments, restoreAttachments, showSent]);

  const rowsWithPending = useCallback(
    (rows: readonly ChatRow[], ownLabel: string | null | undefined) => withPendingRow(rows, pending, echoed, ownLabel),
    [pending, echoed],
  );

  return {
    draft,
    setDraft,
    replyTo,
    setReplyTo,
    attachments,
    pending: echoed ? null : pending,
    sending,
    sendError,
    showError: setSendError,
    sentVisible,
    canSubmit,
    submit,
    working: botBusy || (sending && pending !== null && !echoed),
    workingLabel: isBotChannel ? `${BUILTIN_AGENT_NAME} is working` : SENDING_LABEL,
    rowsWithPending,
  };
}
