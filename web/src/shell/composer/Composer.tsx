// The text box at the foot of a conversation: plain text with "@" mentions, the member's custom
// emoji, bold/italic/code markers, attachments and a reply banner. The draft is the caller's;
// the selection and which overlay is open are the composer's own.

import { AtSign, Paperclip, SendHorizontal, Smile, Type, X } from "lucide-react";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ChangeEvent,
  type ClipboardEvent,
  type KeyboardEvent,
  type ReactNode,
  type RefObject,
} from "react";
import { ALLOWED_UPLOAD_ACCEPT } from "../../chat/media/constants";
import { useSettings } from "../../platform/settings";
import { cn } from "../../platform/ui/cn";
import { EmojiPanel, FormatBar, MentionList } from "./ComposerOverlays";
import {
  FORMAT_MARKERS,
  activeMentionQuery,
  applyMention,
  filterMentionCandidates,
  insertAtSelection,
  wrapSelection,
  type FormatKind,
  type MentionCandidate,
  type TextEdit,
} from "./composerText";
import { OVERLAY_TRIGGER_ATTRIBUTE, useComposerOverlayDismiss } from "./useComposerOverlayDismiss";

export const COMPOSER_MAX_HEIGHT_PX = 160;

export interface ComposerAttach {
  fileInputRef: RefObject<HTMLInputElement | null>;
  uploading: boolean;
  onFileInputChange: (event: ChangeEvent<HTMLInputElement>) => void;
  openFilePicker: () => void;
  handlePaste: (event: ClipboardEvent) => void;
}

export interface ComposerProps {
  draft: string;
  onDraftChange: (draft: string) => void;
  placeholder: string;
  disabled?: boolean;
  sending?: boolean;
  canSubmit: boolean;
  onSubmit: () => void;
  inputTestId: string;
  sendTestId: string;
  mentionCandidates?: readonly MentionCandidate[];
  canAttach?: boolean;
  attach?: ComposerAttach;
  footerHint?: ReactNode;
  replyTo?: { authorLabel: string; text: string } | null;
  onClearReply?: () => void;
}

type Overlay = "mentions" | "emoji" | "format" | null;

const NO_CANDIDATES: readonly MentionCandidate[] = [];
const trigger = { [OVERLAY_TRIGGER_ATTRIBUTE]: "" };
const TOOL = "inline-flex h-7 w-7 items-center justify-center rounded text-muted-foreground hover:bg-accent hover:text-accent-foreground disabled:pointer-events-none disabled:opacity-50";

/** Enter while an input method is still composing belongs to the input method. */
function isComposingKey(event: KeyboardEvent): boolean {
  return event.nativeEvent.isComposing || event.keyCode === 229;
}

export function Composer({
  draft,
  onDraftChange,
  placeholder,
  disabled = false,
  sending = false,
  canSubmit,
  onSubmit,
  inputTestId,
  sendTestId,
  mentionCandidates = NO_CANDIDATES,
  canAttach = false,
  attach,
  footerHint,
  replyTo,
  onClearReply,
}: ComposerProps) {
  const { customEmoji } = useSettings();
  const textarea = useRef<HTMLTextAreaElement | null>(null);
  const [selection, setSelection] = useState({ start: draft.length, end: draft.length });
  const [overlay, setOverlay] = useState<Overlay>(null);
  const frame = useRef<number | null>(null);
  const attaching = canAttach && attach !== undefined;
  const uploading = attach?.uploading ?? false;
  const fileInputRef = attach?.fileInputRef;
  const onFileInputChange = attach?.onFileInputChange;
  const openFilePicker = attach?.openFilePicker;

  const query = activeMentionQuery(draft, selection.start);
  const listed = useMemo(() => filterMentionCandidates(mentionCandidates, query?.query), [mentionCandidates, query?.query]);

  const closeOverlays = useCallback(() => setOverlay(null), []);
  useComposerOverlayDismiss(overlay !== null, closeOverlays);

  useLayoutEffect(() => {
    const box = textarea.current;
    if (!box) return;
    box.style.height = "auto";
    box.style.height = `${Math.min(box.scrollHeight, COMPOSER_MAX_HEIGHT_PX)}px`;
  }, [draft]);

  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    },
    [],
  );

  // Choosing a message to answer leads to the text box: what is typed next is the reply.
  useEffect(() => {
    if (replyTo) textarea.current?.focus();
  }, [replyTo]);

  // Every edit made by a button: report the draft, then focus and place the caret once it is drawn.
  const applyEdit = useCallback(
    (edit: TextEdit) => {
      onDraftChange(edit.text);
      setSelection({ start: edit.start, end: edit.end });
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = requestAnimationFrame(() => {
        frame.current = null;
        const box = textarea.current;
        if (!box) return;
        box.focus();
        box.setSelectionRange(edit.start, edit.end);
      });
    },
    [onDraftChange],
  );

  const readSelection = () => {
    const box = textarea.current;
    if (box) setSelection({ start: box.selectionStart, end: box.selectionEnd });
  };

  const onChange = (event: ChangeEvent<HTMLTextAreaElement>) => {
    const { value, selectionStart, selectionEnd } = event.target;
    onDraftChange(value);
    setSelection({ start: selectionStart, end: selectionEnd });
    const typing = activeMentionQuery(value, selectionStart) !== null;
    setOverlay((open) => (typing ? "mentions" : open === "mentions" ? null : open));
  };

  const chooseMention = (candidate: MentionCandidate) => {
    applyEdit(applyMention(draft, selection.start, selection.end, candidate.label));
    setOverlay(null);
  };

  const toggleMentions = () => {
    if (overlay !== "mentions" && query === null) applyEdit(insertAtSelection(draft, "@", selection.start, selection.end));
    setOverlay((open) => (open === "mentions" ? null : "mentions"));
  };

  const toggle = (which: "emoji" | "format") => setOverlay((open) => (open === which ? null : which));

  const chooseEmoji = (emoji: string) => {
    applyEdit(insertAtSelection(draft, emoji, selection.start, selection.end));
    setOverlay(null);
  };

  const chooseFormat = (kind: FormatKind) => {
    const { before, after } = FORMAT_MARKERS[kind];
    applyEdit(wrapSelection(draft, selection.start, selection.end, before, after));
    setOverlay(null);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Escape") {
      setOverlay(null);
      return;
    }
    if (event.key !== "Enter" || event.shiftKey || isComposingKey(event)) return;
    event.preventDefault();
    if (canSubmit) onSubmit();
  };

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    if (attaching) attach.handlePaste(event);
  };

  const openPicker = () => {
    setOverlay(null);
    openFilePicker?.();
  };

  const sendUsable = canSubmit && !sending;

  return (
    <div data-testid="chat-composer" className={cn("relative flex flex-col gap-1", disabled && "opacity-60")}>
      <div className="absolute bottom-full left-0 z-20 mb-1 max-w-full">
        {overlay === "mentions" && <MentionList candidates={listed} onChoose={chooseMention} />}
        {overlay === "emoji" && (
          <EmojiPanel emoji={customEmoji} onChoose={chooseEmoji} onAttach={attaching ? openPicker : undefined} attachDisabled={disabled || uploading} />
        )}
        {overlay === "format" && <FormatBar onChoose={chooseFormat} />}
      </div>
      <div className="flex flex-col gap-1 rounded-lg border border-border bg-background px-3 py-2">
        {replyTo && (
          <div data-testid="chat-composer-reply" className="flex items-center gap-2 border-l-2 border-primary pl-2 text-xs text-muted-foreground">
            <span className="shrink-0">Replying to {replyTo.authorLabel}</span>
            <span className="min-w-0 flex-1 truncate">{replyTo.text.replace(/\s+/g, " ")}</span>
            <button type="button" data-testid="chat-composer-reply-clear" aria-label="Cancel reply" className={TOOL} onClick={onClearReply}>
              <X aria-hidden="true" className="h-3.5 w-3.5" />
            </button>
          </div>
        )}
        <textarea
          ref={textarea}
          data-testid={inputTestId}
          rows={1}
          value={draft}
          placeholder={placeholder}
          disabled={disabled}
          aria-label={placeholder}
          className="w-full resize-none bg-transparent text-sm outline-hidden placeholder:text-muted-foreground"
          onChange={onChange}
          onSelect={readSelection}
          onClick={readSelection}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
        />
        <div className="flex items-center gap-1">
          <button type="button" {...trigger} data-testid="chat-composer-mention" aria-label="Mention" className={TOOL} disabled={disabled} onClick={toggleMentions}>
            <AtSign aria-hidden="true" className="h-4 w-4" />
          </button>
          {attaching && (
            <>
              <input
                ref={fileInputRef}
                type="file"
                multiple
                hidden
                accept={ALLOWED_UPLOAD_ACCEPT}
                data-testid="channel-composer-file"
                onChange={onFileInputChange}
              />
              <button
                type="button"
                data-testid="channel-composer-attach"
                aria-label="Attach file"
                className={TOOL}
                disabled={disabled || uploading}
                onClick={openFilePicker}
              >
                <Paperclip aria-hidden="true" className="h-4 w-4" />
              </button>
            </>
          )}
          <button type="button" {...trigger} data-testid="chat-composer-emoji-toggle" aria-label="Insert emoji" className={TOOL} disabled={disabled} onClick={() => toggle("emoji")}>
            <Smile aria-hidden="true" className="h-4 w-4" />
          </button>
          <button type="button" {...trigger} data-testid="chat-composer-format-toggle" aria-label="Text formatting" className={TOOL} disabled={disabled} onClick={() => toggle("format")}>
            <Type aria-hidden="true" className="h-4 w-4" />
          </button>
          <button
            type="button"
            data-testid={sendTestId}
            aria-label="Send"
            disabled={!sendUsable}
            className={cn(
              "ml-auto inline-flex h-8 w-8 items-center justify-center rounded-md transition-colors disabled:pointer-events-none",
              sendUsable ? "bg-primary text-primary-foreground hover:bg-primary/90" : "bg-muted text-muted-foreground",
            )}
            onClick={onSubmit}
          >
            <SendHorizontal aria-hidden="true" className="h-4 w-4" />
          </button>
        </div>
      </div>
      {footerHint && <div className="px-1 text-xs text-muted-foreground">{footerHint}</div>}
    </div>
  );
}
