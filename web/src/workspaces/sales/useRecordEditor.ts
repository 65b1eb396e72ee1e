// The editor drawer of a tab: which record it edits (or a new one), saving through the tab's
// create or update, deleting after the tab's question, closing on success and staying open with
// the failure otherwise.
import { useState } from "react";
import type { UseMutationResult } from "@tanstack/react-query";
import { failureText } from "./fields";
import type { RecordChange } from "./hooks";

export type Editing<R> = { mode: "new" } | { mode: "edit"; record: R };

export interface RecordEditorOptions<R, I> {
  create: UseMutationResult<R, Error, I>;
  update: UseMutationResult<R, Error, RecordChange<I>>;
  remove: UseMutationResult<void, Error, string>;
  /** Asked before deleting. */
  deleteQuestion: string;
  onCreated?(record: R): void;
  onDeleted?(): void;
}

export function useRecordEditor<R extends { id: string }, I>({ create, update, remove, deleteQuestion, onCreated, onDeleted }: RecordEditorOptions<R, I>) {
  const [editing, setEditing] = useState<Editing<R> | null>(null);
  const save = editing?.mode === "edit" ? update : create;
  const close = () => setEditing(null);
  return {
    editing,
    close,
    open(next: Editing<R>) {
      create.reset();
      update.reset();
      remove.reset();
      setEditing(next);
    },
    submit(input: I) {
      if (editing?.mode === "edit") {
        update.mutate({ id: editing.record.id, input }, { onSuccess: close });
        return;
      }
      create.mutate(input, {
        onSuccess: (record) => {
          onCreated?.(record);
          close();
        },
      });
    },
    confirmDelete(record: R) {
      if (!window.confirm(deleteQuestion)) return;
      remove.mutate(record.id, {
        onSuccess: () => {
          onDeleted?.();
          close();
        },
      });
    },
    saving: save.isPending,
    saveError: save.isError ? failureText(save.error, "Failed to save") : null,
    deleting: remove.isPending,
    deleteError: remove.isError ? failureText(remove.error, "Failed to delete") : null,
  };
}
