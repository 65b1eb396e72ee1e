// Files attached to the message being written: chosen, dropped or pasted, each uploaded to the
// community's media server before the message is sent. Uploads run one after another, also
// across batches, so the attachments keep the order the member gave them.

import { useCallback, useLayoutEffect, useRef, useState, type ChangeEvent, type ClipboardEvent, type DragEvent, type RefObject } from "react";
import type { MediaAttachment } from "../../chat/events";
import { MAX_ATTACHMENTS_PER_MESSAGE } from "../../chat/media/constants";
import { uploadMedia } from "../../chat/media/upload";
import { mergeAttachments } from "./pendingMessage";

export const UPLOAD_NOT_CONNECTED_TEXT = "Community chat is not connected — cannot upload files.";
export const ATTACHMENT_LIMIT_TEXT = `You can attach up to ${MAX_ATTACHMENTS_PER_MESSAGE} files.`;

export interface Attachments {
  attachments: MediaAttachment[];
  uploading: boolean;
  uploadError: string | null;
  isDragOver: boolean;
  fileInputRef: RefObject<HTMLInputElement | null>;
  addFiles: (files: Iterable<File> | ArrayLike<File> | null | undefined) => Promise<void>;
  removeAttachment: (url: string) => void;
  clearAttachments: () => void;
  /** Puts attachments back before those attached since, without repeats, up to the limit. */
  restoreAttachments: (list: readonly MediaAttachment[]) => void;
  openFilePicker: () => void;
  onFileInputChange: (event: ChangeEvent<HTMLInputElement>) => void;
  handleDrop: (event: DragEvent) => void;
  handleDragEnter: (event: DragEvent) => void;
  handleDragLeave: (event: DragEvent) => void;
  handleDragOver: (event: DragEvent) => void;
  handlePaste: (event: ClipboardEvent) => void;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

const carriesFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes("Files");

export function useAttachments(tenantUrl: string | null | undefined, enabled: boolean): Attachments {
  const [attachments, setAttachments] = useState<MediaAttachment[]>([]);
  const [uploadError, setUploadError] = useState<string | null>(null);
  const [batches, setBatches] = useState(0);
  const [isDragOver, setDragOver] = useState(false);
  const fileInputRef = useRef<HTMLInputElement | null>(null);
  // The current list, for batches that start after later renders; changed only through `commit`.
  const current = useRef<MediaAttachment[]>([]);
  const queue = useRef<Promise<void>>(Promise.resolve());
  const depth = useRef(0);
  const settings = useRef({ tenantUrl, enabled });
  useLayoutEffect(() => {
    settings.current = { tenantUrl, enabled };
  });

  const commit = useCallback((next: MediaAttachment[]) => {
    current.current = next;
    setAttachments(next);
  }, []);

  const runBatch = useCallback(
    async (files: File[], url: string) => {
      const room = MAX_ATTACHMENTS_PER_MESSAGE - current.current.length;
      if (room <= 0) {
        setUploadError(ATTACHMENT_LIMIT_TEXT);
        return;
      }
      setUploadError(null);
      for (const file of files.slice(0, room)) {
        try {
          const uploaded = await uploadMedia(file, url);
          commit([...current.current, uploaded].slice(0, MAX_ATTACHMENTS_PER_MESSAGE));
        } catch (error) {
          setUploadError(errorText(error));
          return;
        }
      }
    },
    [commit],
  );

  const addFiles = useCallback(
    (input: Iterable<File> | ArrayLike<File> | null | undefined): Promise<void> => {
      const files = input ? Array.from(input) : [];
      const { tenantUrl: url, enabled: on } = settings.current;
      if (!on || files.length === 0) return Promise.resolve();
      const target = (url ?? "").trim();
      if (target === "") {
        setUploadError(UPLOAD_NOT_CONNECTED_TEXT);
        return Promise.resolve();
      }
      setBatches((count) => count + 1);
      const run = queue.current.then(() => runBatch(files, target)).finally(() => setBatches((count) => count - 1));
      queue.current = run.catch(() => undefined);
      return run;
    },
    [runBatch],
  );

  const removeAttachment = useCallback((url: string) => commit(current.current.filter((a) => a.url !== url)), [commit]);
  const clearAttachments = useCallback(() => {
    commit([]);
    setUploadError(null);
  }, [commit]);
  const restoreAttachments = useCallback((list: readonly MediaAttachment[]) => commit(mergeAttachments(list, current.current)), [commit]);
  const openFilePicker = useCallback(() => fileInputRef.current?.click(), []);

  const onFileInputChange = useCallback(
    (event: ChangeEvent<HTMLInputElement>) => {
      const files = Array.from(event.target.files ?? []);
      event.target.value = "";
      void addFiles(files);
    },
    [addFiles],
  );

  const handleDragEnter = useCallback((event: DragEvent) => {
    if (!settings.current.enabled || !carriesFiles(event)) return;
    event.preventDefault();
    depth.current += 1;
    if (depth.current === 1) setDragOver(true);
  }, []);
  const handleDragLeave = useCallback((event: DragEvent) => {
    if (!settings.current.enabled || !carriesFiles(event)) return;
    depth.current -= 1;
    if (depth.current <= 0) {
      depth.current = 0;
      setDragOver(false);
    }
  }, []);
  const handleDragOver = useCallback((event: DragEvent) => {
    if (settings.current.enabled && carriesFiles(event)) event.preventDefault();
  }, []);
  const handleDrop = useCallback(
    (event: DragEvent) => {
      if (!settings.current.enabled || !carriesFiles(event)) return;
      event.preventDefault();
      depth.current = 0;
      setDragOver(false);
      void addFiles(event.dataTransfer.files);
    },
    [addFiles],
  );

  const handlePaste = useCallback(
    (event: ClipboardEvent) => {
      if (!settings.current.enabled) return;
      const files: File[] = [];
      for (const item of Array.from(event.clipboardData?.items ?? [])) {
        if (item.kind !== "file") continue;
        const file = item.getAsFile();
        if (file) files.push(file);
      }
      if (files.length === 0) return;
      event.preventDefault();
      void addFiles(files);
    },
    [addFiles],
  );

  return {
    attachments,
    uploading: batches > 0,
    uploadError,
    isDragOver,
    fileInputRef,
    addFiles,
    removeAttachment,
    clearAttachments,
    restoreAttachments,
    openFilePicker,
    onFileInputChange,
    handleDrop,
    handleDragEnter,
    handleDragLeave,
    handleDragOver,
    handlePaste,
  };
}
