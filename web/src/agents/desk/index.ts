// The agent's computer desk: pool sessions, where the desk is and how ready, the viewer frame,
// take control and hand back, taught tasks, and the panels the shell shows beside an agent.
export * from "./poolSession";
export { usePoolSession, type PoolSessionOptions } from "./usePoolSession";
export * from "./deskEndpoints";
export { deskViewerUrl, deskUrlUsable } from "./deskViewerUrl";
export { deskStatusLabel, type DeskStatusLabel, type DeskStatusLabelInputs, type DeskTone } from "./deskStatusLabel";
export * from "./deskFrame";
export * from "./deskControl";
export * from "./taughtTasks";
export { presenterJoinUrl, testRunDeskOf, type DeskContext } from "./deskContext";
export { NoVncViewer, type NoVncViewerProps } from "./NoVncViewer";
export { ComputerPanel, type ComputerPanelProps } from "./ComputerPanel";
export { PresenterComputerPanel, type PresenterComputerPanelProps } from "./PresenterComputerPanel";
export { ComputerFeatureOffPanel, type ComputerFeatureOffPanelProps } from "./ComputerFeatureOffPanel";
