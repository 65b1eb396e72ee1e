// Tasks: the community's list with a done toggle per task, and the new-task editor in the drawer.
import { useState, type FormEvent } from "react";
import { CircleCheck, Circle, Plus } from "lucide-react";
import { Button } from "../../platform/ui/Button";
import { cn } from "../../platform/ui/cn";
import { ChoiceSelect, ErrorLine, Field, INPUT_CLASS, StatusLine, failureText } from "./fields";
import { useContacts, useCreateTask, useTasks, useUpdateTaskStatus, type SalesCaller } from "./hooks";
import { EMPTY_TASK_FIELDS, contactName, nextTaskStatus, taskInput, type SalesTask, type TaskFields } from "./model";
import { SalesDrawer } from "./SalesDrawer";

function TaskRow({ task, onToggle }: { task: SalesTask; onToggle(): void }) {
  const done = task.status === "done";
  const Icon = done ? CircleCheck : Circle;
  return (
    <li data-testid={`sales-task-${task.id}`} data-status={task.status} className="flex items-start gap-3 border-t border-border py-2 first:border-t-0">
      <button
        type="button"
        data-testid={`sales-task-toggle-${task.id}`}
        aria-label={done ? `Mark ${task.label} open` : `Mark ${task.label} done`}
        aria-pressed={done}
        className="mt-0.5 rounded-full text-muted-foreground hover:text-foreground"
        onClick={onToggle}
      >
        <Icon className={cn("h-5 w-5", done && "fill-primary text-primary-foreground")} aria-hidden="true" />
      </button>
      <div className="min-w-0">
        <div className={cn("text-sm text-foreground", done && "text-muted-foreground line-through")}>{task.label}</div>
        <div className="text-xs text-muted-foreground">{`${task.contactName || "No contact"}${task.dueDate ? ` · due ${task.dueDate}` : ""}`}</div>
      </div>
    </li>
  );
}

function TaskEditor({ fields, onChange, contacts, pending, error, onSubmit }: {
  fields: TaskFields;
  onChange(change: Partial<TaskFields>): void;
  contacts: { id: string; label: string }[];
  pending: boolean;
  error: string | null;
  onSubmit(): void;
}) {
  const ready = fields.label.trim() !== "" && !pending;
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (ready) onSubmit();
  };
  return (
    <form data-testid="sales-task-editor" className="space-y-3" onSubmit={submit}>
      <Field label="Label">
        <input className={INPUT_CLASS} value={fields.label} onChange={(e) => onChange({ label: e.target.value })} />
      </Field>
      <Field label="Contact">
        <ChoiceSelect value={fields.contactId} onChange={(contactId) => onChange({ contactId })} choices={contacts} />
      </Field>
      <Field label="Due date">
        <input type="date" className={INPUT_CLASS} value={fields.dueDate} onChange={(e) => onChange({ dueDate: e.target.value })} />
      </Field>
      <ErrorLine message={error} testId="sales-editor-error" />
      <Button type="submit" disabled={!ready}>
        Create task
      </Button>
    </form>
  );
}

export function TasksTab({ caller }: { caller: SalesCaller }) {
  const [editing, setEditing] = useState(false);
  // The draft outlives the drawer until a task is made from it.
  const [draft, setDraft] = useState<TaskFields>(EMPTY_TASK_FIELDS);
  const tasks = useTasks(caller);
  const contacts = useContacts(caller);
  const create = useCreateTask(caller);
  const toggle = useUpdateTaskStatus(caller);

  const submit = () =>
    create.mutate(taskInput(draft), {
      onSuccess: () => {
        setEditing(false);
        setDraft(EMPTY_TASK_FIELDS);
      },
    });

  let body;
  if (tasks.isPending) body = <StatusLine>Loading tasks…</StatusLine>;
  else if (tasks.isError) body = <ErrorLine message="Failed to load tasks" testId="sales-tasks-error" />;
  else
    body = (
      <ul data-testid="sales-tasks-list" className="rounded-lg border border-border px-3">
        {tasks.data.map((task) => (
          <TaskRow key={task.id} task={task} onToggle={() => toggle.mutate({ taskId: task.id, status: nextTaskStatus(task.status) })} />
        ))}
      </ul>
    );

  return (
    <div className="space-y-3">
      <Button
        data-testid="sales-create-task"
        size="sm"
        variant="outline"
        onClick={() => {
          create.reset();
          setEditing(true);
        }}
      >
        <Plus className="h-4 w-4" aria-hidden="true" /> Task
      </Button>
      {toggle.isError && <ErrorLine message={failureText(toggle.error, "Failed to update task")} testId="sales-task-error" />}
      {body}
      {editing && (
        <SalesDrawer title="New task" onClose={() => setEditing(false)}>
          <TaskEditor
            fields={draft}
            onChange={(change) => setDraft((now) => ({ ...now, ...change }))}
            contacts={(contacts.data ?? []).map((c) => ({ id: c.id, label: contactName(c) }))}
            pending={create.isPending}
            error={create.isError ? failureText(create.error, "Failed to create task") : null}
            onSubmit={submit}
          />
        </SalesDrawer>
      )}
    </div>
  );
}
