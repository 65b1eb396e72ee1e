export * from "./catalogue";
export { BuilderPage } from "./BuilderPage";
export { ForumThreadCard, ForumsPage } from "./ForumsPage";
export { PulseNoteCard, PulsePage } from "./PulsePage";
export { ProjectCard, ProjectsPage } from "./ProjectsPage";
export { StudioPage } from "./StudioPage";
export { WorkflowCard, WorkflowsPage } from "./WorkflowsPage";
