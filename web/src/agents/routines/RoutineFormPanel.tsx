// The computer panel's routine form: name, instruction, trigger and run history of one routine of
// the agent in view, with its active switch, a test run on the agent's desk, and a two-step
// delete. Opening another routine (or none) starts the form afresh from it.
import { useQueryClient } from "@tanstack/react-query";
import { X } from "lucide-react";
import { useId, useState } from "react";
import { createRoutine, deleteRoutine, directoryErrorMessage, routineRunSummary, updateRoutine, type Routine } from "../../directory/client";
import { SettingsSwitch } from "../../directory/settings";
import { useTargetBinding } from "../../platform/targetBinding";
import { agentSlugOrDefault } from "../../chat/agentIdentity";
import { Button } from "../../platform/ui/Button";
import { cn } from "../../platform/ui/cn";
import { panelDraftFor, panelDraftSavable, panelRoutineFields, type PanelRoutineDraft } from "./routineDrafts";
import { refreshRoutineQueries, routinesContext } from "./routineQueries";
import { testRunGate, type TestRunDesk } from "./testRunGate";
import { useRoutineTestRun } from "./testRun";
import { TriggerPicker, type TriggerValue } from "./TriggerPicker";

export interface RoutineFormPanelProps {
  directoryHttpUrl: string;
  communityHost: string;
  pubkey: string | null | undefined;
  /** The agent conversation's id; the routine belongs to `agentSlugOrDefault` of it. */
  botId: string | null | undefined;
  /** The routine to edit; none for a new one. */
  routine: Routine | null;
  /** The desk's readiness, for the test run. */
  desk: TestRunDesk;
  onClose(): void;
}

const FIELD =
  "w-full rounded-md border border-input bg-background px-3 py-2 text-sm text-foreground focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring";

export function RoutineFormPanel(props: RoutineFormPanelProps) {
  return <RoutineForm key={props.routine?.id ?? ""} {...props} />;
}

function RoutineForm({ directoryHttpUrl, communityHost, pubkey, botId, routine, desk, onClose }: RoutineFormPanelProps) {
  const queryClient = useQueryClient();
  const botSlug = agentSlugOrDefault(botId);
  const ctx = routinesContext({ directoryHttpUrl, communityHost, pubkey, botSlug });
  const [draft, setDraft] = useState<PanelRoutineDraft>(() => panelDraftFor(routine));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  const testRun = useRoutineTestRun(desk, pubkey);
  const gate = testRunGate(desk);
  const nameId = useId();
  const instructionId = useId();
  // This opening of the form: once it is closed, a late answer must not close the next one.
  const opening = useTargetBinding();

  const change = (patch: Partial<PanelRoutineDraft>) => setDraft((current) => ({ ...current, ...patch }));
  const trigger: TriggerValue = { kind: draft.kind, presetId: draft.presetId, customCron: draft.customCron, zone: draft.zone };

  const save = async () => {
    const open = opening.bind();
    setBusy(true);
    try {
      const fields = panelRoutineFields(draft, botSlug);
      if (routine) await updateRoutine(ctx, { routineId: routine.id, ...fields });
      else await createRoutine(ctx, fields);
      void refreshRoutineQueries(queryClient);
      if (open()) onClose();
    } catch (reason) {
      setError(directoryErrorMessage(reason, "save"));
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    if (!routine) return;
    const open = opening.bind();
    setBusy(true);
    try {
      await deleteRoutine(ctx, routine.id, botSlug);
      void refreshRoutineQueries(queryClient);
      if (open()) onClose();
    } catch (reason) {
      setError(directoryErrorMessage(reason, "delete"));
    } finally {
      setBusy(false);
    }
  };

  const runs = routine ? routineRunSummary(routine) : [];
  const history = !routine ? "No runs yet — save the routine to start tracking history." : runs.length > 0 ? runs.map((r) => r.label).join(" · ") : "No runs yet.";
  return (
    <section data-testid="routine-form-panel" className="flex h-full flex-col gap-3 text-sm">
      <header className="flex flex-wrap items-center gap-2">
        <h3 className="mr-auto text-sm font-semibold text-foreground">{routine ? "Edit routine" : "New routine"}</h3>
        <SettingsSwitch checked={draft.enabled} label="Routine active" testId="routine-form-active" onChange={(enabled) => change({ enabled })} />
        <Button
          size="sm"
          variant="outline"
          data-testid="routine-form-test-run"
          disabled={!gate.possible || draft.instruction.trim() === "" || testRun.running}
          onClick={() => void testRun.run(draft.name, draft.instruction)}
        >
          Test run
        </Button>
        {routine ? (
          confirmingDelete ? (
            <>
              <Button size="sm" variant="outline" data-testid="routine-form-delete-cancel" onClick={() => setConfirmingDelete(false)}>
                Cancel
              </Button>
              <Button size="sm" className="bg-destructive text-white hover:bg-destructive/90" data-testid="routine-form-delete-confirm" disabled={busy} onClick={() => void remove()}>
                Confirm delete
              </Button>
            </>
          ) : (
            <Button size="sm" variant="outline" data-testid="routine-form-delete" onClick={() => setConfirmingDelete(true)}>
              Delete
            </Button>
          )
        ) : null}
        <Button size="icon" variant="ghost" data-testid="routine-form-close" aria-label="Close routine form" onClick={onClose}>
          <X aria-hidden="true" className="h-4 w-4" />
        </Button>
      </header>
      <label htmlFor={nameId} className="flex flex-col gap-1 text-xs font-medium text-muted-foreground">
        Name
        <input id={nameId} data-testid="routine-form-name" placeholder="Weekday standup digest" value={draft.name} onChange={(e) => change({ name: e.target.value })} className={FIELD} />
      </label>
      <label htmlFor={instructionId} className="flex flex-col gap-1 text-xs font-medium text-muted-foreground">
        Instruction
        <textarea
          id={instructionId}
          data-testid="routine-form-instruction"
          rows={4}
          placeholder="Review open issues and post a brief summary in chat."
          value={draft.instruction}
          onChange={(e) => change({ instruction: e.target.value })}
          className={FIELD}
        />
      </label>
      <div className="flex flex-col gap-1">
        <span className="text-xs font-medium text-muted-foreground">When to run</span>
        <TriggerPicker value={trigger} onChange={(value) => change(value)} />
      </div>
      <div className="flex flex-col gap-1">
        <span className="text-xs font-medium text-muted-foreground">Run history</span>
        <p data-testid="routine-form-run-history" className="text-muted-foreground">
          {history}
        </p>
      </div>
      {error ? (
        <p data-testid="routine-form-error" role="alert" className="text-destructive">
          {error}
        </p>
      ) : null}
      {testRun.message ? (
        <p data-testid="routine-form-run-message" data-tone={testRun.message.kind} className={cn(testRun.message.kind === "error" ? "text-destructive" : "text-emerald-600 dark:text-emerald-400")}>
          {testRun.message.text}
        </p>
      ) : null}
      {gate.possible ? null : (
        <p data-testid="routine-form-test-run-hint" className="text-xs text-muted-foreground">
          {gate.hint}
        </p>
      )}
      <footer className="mt-auto flex justify-end">
        <Button data-testid="routine-form-save" disabled={busy || !panelDraftSavable(draft)} onClick={() => void save()}>
          {routine ? "Save routine" : "Create routine"}
        </Button>
      </footer>
    </section>
  );
}
