// Skills and routines of the community's agents: the settings panel, the desk's routines list,
// the Routines tab with its form and test run, the schedule vocabulary.
export { RoutinesAndSkillsPanel } from "./RoutinesAndSkillsPanel";
export type { RoutinesAndSkillsPanelProps } from "./RoutinesAndSkillsPanel";
export { RoutinesList } from "./RoutinesList";
export type { RoutinesListProps } from "./RoutinesList";
export { RoutineFormPanel } from "./RoutineFormPanel";
export type { RoutineFormPanelProps } from "./RoutineFormPanel";
export { RoutinesTab } from "./RoutinesTab";
export type { RoutinesTabProps } from "./RoutinesTab";
export { runRoutineTest, useRoutineTestRun, testRunTurnText } from "./testRun";
export { TriggerPicker, TRIGGER_MENU_CLOSE_DELAY_MS } from "./TriggerPicker";
export type { TriggerPickerProps, TriggerValue } from "./TriggerPicker";
export { testRunGate } from "./testRunGate";
export type { TestRunDesk, TestRunGate } from "./testRunGate";
export * from "./schedule";
export { botRoutinesQueryKey, settingsRoutinesQueryKey, settingsSkillsQueryKey, refreshRoutineQueries, useBotRoutines } from "./routineQueries";
