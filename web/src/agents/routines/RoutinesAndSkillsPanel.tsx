// Settings → Skills & routines: the built-in agent's skills and Host routines, as the community's
// directory keeps them. Admins edit; everyone else reads what is configured. Each outcome shows in
// one message line, a success replacing an error and the other way round.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import {
  DEFAULT_BOT_SLUG,
  createBotSkill,
  createRoutine,
  deleteBotSkill,
  deleteRoutine,
  directoryContextFor,
  directoryErrorMessage,
  fetchBotSkills,
  fetchRoutines,
  runRoutine,
  updateBotSkill,
  updateRoutine,
  type Routine,
  type Skill,
} from "../../directory/client";
import { errorText } from "../../directory/panels/panelText";
import { SettingsIntro } from "../../directory/settings";
import { useTargetBinding } from "../../platform/targetBinding";
import { useServiceConfig } from "../../shell/communitySwitch/hooks";
import { blankSettingsDraft, settingsDraftFor, settingsRoutineFields, type SettingsRoutineDraft } from "./routineDrafts";
import { refreshRoutineQueries, settingsRoutinesQueryKey, settingsSkillsQueryKey } from "./routineQueries";
import { RoutineSettingsForm, RoutinesSection } from "./RoutineSettings";
import { SkillForm, SkillsSection, blankSkillDraft, skillDraftFor, type SkillDraft } from "./SkillSettings";

export interface RoutinesAndSkillsPanelProps {
  pubkey: string | null | undefined;
  /** The member's directory role is "admin". */
  isAdmin: boolean;
}

type Message = { kind: "error" | "success"; text: string };

export function RoutinesAndSkillsPanel({ pubkey, isAdmin }: RoutinesAndSkillsPanelProps) {
  const queryClient = useQueryClient();
  const tenantUrl = useServiceConfig()?.tenantUrl ?? "";
  const ctx = directoryContextFor(pubkey, tenantUrl);
  const key = pubkey ?? "";
  const skills = useQuery({ queryKey: settingsSkillsQueryKey(key, tenantUrl), queryFn: () => fetchBotSkills(ctx, DEFAULT_BOT_SLUG), enabled: key !== "" });
  const routines = useQuery({ queryKey: settingsRoutinesQueryKey(key, tenantUrl), queryFn: () => fetchRoutines(ctx, DEFAULT_BOT_SLUG), enabled: key !== "" });

  const [message, setMessage] = useState<Message | null>(null);
  const [skillDraft, setSkillDraft] = useState<SkillDraft>(blankSkillDraft);
  const [routineDraft, setRoutineDraft] = useState<SettingsRoutineDraft>(blankSettingsDraft);
  const [savingSkill, setSavingSkill] = useState(false);
  const [savingRoutine, setSavingRoutine] = useState(false);
  const [togglingSkill, setTogglingSkill] = useState(false);
  const [togglingRoutine, setTogglingRoutine] = useState(false);
  const [running, setRunning] = useState(false);
  // The skill or routine whose removal is under way.
  const [deletingSkill, setDeletingSkill] = useState<string | null>(null);
  const [deletingRoutine, setDeletingRoutine] = useState<string | null>(null);
  const [confirmingDelete, setConfirmingDelete] = useState<string | null>(null);

  // Each form's opening (Edit, Cancel, Create routine, a reset after a save): a save's answer
  // resets only the opening it was made from, never what the member opened since.
  const skillForm = useTargetBinding();
  const routineForm = useTargetBinding();
  const openSkillForm = (draft: SkillDraft) => {
    skillForm.moveOn();
    setSkillDraft(draft);
  };
  const openRoutineForm = (draft: SettingsRoutineDraft) => {
    routineForm.moveOn();
    setRoutineDraft(draft);
  };

  const fail = (text: string) => setMessage({ kind: "error", text });
  const succeed = (text: string) => setMessage({ kind: "success", text });
  const refresh = () => void refreshRoutineQueries(queryClient, { skills: true });

  // One call at a time per flag; the flag clears however the call ends.
  const withFlag = async (set: (on: boolean) => void, work: () => Promise<void>) => {
    set(true);
    try {
      await work();
    } finally {
      set(false);
    }
  };

  const saveSkill = () =>
    withFlag(setSavingSkill, async () => {
      const fields = { name: skillDraft.name.trim(), content: skillDraft.content, connectorTypes: skillDraft.connectorTypes };
      const sameOpening = skillForm.bind();
      try {
        if (skillDraft.editingId) await updateBotSkill(ctx, { skillId: skillDraft.editingId, ...fields });
        else await createBotSkill(ctx, fields);
        if (sameOpening()) openSkillForm(blankSkillDraft());
        succeed("Skill saved on the Host. Ostra loads it on the next turn.");
        refresh();
      } catch (reason) {
        fail(errorText(reason, "Could not save skill"));
      }
    });

  const toggleSkill = (skill: Skill, enabled: boolean) =>
    withFlag(setTogglingSkill, async () => {
      try {
        await updateBotSkill(ctx, { skillId: skill.id, enabled });
        refresh();
      } catch (reason) {
        fail(errorText(reason, "Could not save skill"));
      }
    });

  const removeSkill = (skill: Skill) =>
    withFlag((on) => setDeletingSkill(on ? skill.id : null), async () => {
      try {
        await deleteBotSkill(ctx, skill.id, DEFAULT_BOT_SLUG);
        // The form as it is now: only an edit of the skill just removed is emptied.
        setSkillDraft((draft) => (draft.editingId === skill.id ? blankSkillDraft() : draft));
        succeed("Skill removed.");
        refresh();
      } catch (reason) {
        fail(errorText(reason, "Could not delete skill"));
      }
    });

  const saveRoutine = () =>
    withFlag(setSavingRoutine, async () => {
      const sameOpening = routineForm.bind();
      try {
        const fields = settingsRoutineFields(routineDraft);
        if (routineDraft.editingId) await updateRoutine(ctx, { routineId: routineDraft.editingId, ...fields });
        else await createRoutine(ctx, fields);
        if (sameOpening()) openRoutineForm(blankSettingsDraft());
        succeed("Routine saved. The Host scheduler will wake Ostra on cron.");
        refresh();
      } catch (reason) {
        fail(directoryErrorMessage(reason, "save"));
      }
    });

  const toggleRoutine = (routine: Routine, enabled: boolean) =>
    withFlag(setTogglingRoutine, async () => {
      try {
        await updateRoutine(ctx, { routineId: routine.id, enabled });
        refresh();
      } catch (reason) {
        fail(directoryErrorMessage(reason, "save"));
      }
    });

  const run = (routine: Routine) =>
    withFlag(setRunning, async () => {
      try {
        await runRoutine(ctx, routine.id, DEFAULT_BOT_SLUG);
        succeed("Routine fired on the Host (presenter-api). No laptop required.");
        refresh();
      } catch (reason) {
        fail(directoryErrorMessage(reason, "run"));
      }
    });

  const removeRoutine = (routine: Routine) =>
    withFlag((on) => setDeletingRoutine(on ? routine.id : null), async () => {
      try {
        await deleteRoutine(ctx, routine.id, DEFAULT_BOT_SLUG);
        setConfirmingDelete((id) => (id === routine.id ? null : id));
        setRoutineDraft((draft) => (draft.editingId === routine.id ? blankSettingsDraft() : draft));
        succeed("Routine removed.");
        refresh();
      } catch (reason) {
        fail(directoryErrorMessage(reason, "delete"));
      }
    });

  return (
    <div className="space-y-6" data-testid="settings-agents-panel">
      <SettingsIntro>
        Ostra skills and routines live on the Host in community Postgres — not on your laptop and not in the Cursor marketplace. Enabled skills
        inject into the Host agent system prompt each turn (presenter-api). Cron and Run now POST into presenter-api — no laptop sidecar. Connect{" "}
        <strong>your Gmail</strong> under sidebar Plugins (per-user Marketplace OAuth). Reading the inbox is immediate. Sending a message shows
        Allow and Deny; Allow is what sends, and Deny sends nothing.
      </SettingsIntro>
      {isAdmin ? null : (
        <SettingsIntro>Only community admins can edit skills or routines. You can review what is configured below.</SettingsIntro>
      )}
      <SkillsSection
        skills={skills.data ?? []}
        loadError={skills.isError ? errorText(skills.error, "Could not load skills") : null}
        isAdmin={isAdmin}
        toggling={togglingSkill}
        deleting={deletingSkill}
        onToggle={(skill, enabled) => void toggleSkill(skill, enabled)}
        onEdit={(skill) => openSkillForm(skillDraftFor(skill))}
        onDelete={(skill) => void removeSkill(skill)}
      />
      {isAdmin ? (
        <SkillForm
          draft={skillDraft}
          saving={savingSkill}
          onChange={setSkillDraft}
          onSave={() => void saveSkill()}
          onCancel={() => openSkillForm(blankSkillDraft())}
        />
      ) : null}
      <RoutinesSection
        routines={routines.data ?? []}
        loadError={routines.isError ? directoryErrorMessage(routines.error, "list") : null}
        isAdmin={isAdmin}
        toggling={togglingRoutine}
        running={running}
        deleting={deletingRoutine}
        confirmingDelete={confirmingDelete}
        onToggle={(routine, enabled) => void toggleRoutine(routine, enabled)}
        onRun={(routine) => void run(routine)}
        onEdit={(routine) => openRoutineForm(settingsDraftFor(routine))}
        onAskDelete={(routine) => setConfirmingDelete(routine?.id ?? null)}
        onDelete={(routine) => void removeRoutine(routine)}
        onCreate={() => openRoutineForm(blankSettingsDraft())}
      />
      {isAdmin ? (
        <RoutineSettingsForm
          draft={routineDraft}
          saving={savingRoutine}
          onChange={setRoutineDraft}
          onSave={() => void saveRoutine()}
          onCancel={() => openRoutineForm(blankSettingsDraft())}
        />
      ) : null}
      {message?.kind === "error" ? (
        <p data-testid="settings-agents-error" role="alert" className="text-sm text-destructive">
          {message.text}
        </p>
      ) : null}
      {message?.kind === "success" ? (
        <p data-testid="settings-agents-success" className="text-sm text-emerald-600 dark:text-emerald-400">
          {message.text}
        </p>
      ) : null}
    </div>
  );
}
