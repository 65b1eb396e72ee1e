// The agents page: the community's agents as cards, their defaults, and its agent team templates.
import { useState } from "react";
import { ContentAreaHeader } from "../../shell/conversation/ContentAreaHeader";
import { PageScroll } from "../../shell/pageLayout";
import { AgentCardGrid, AgentDefaultsDialog, AgentsHeaderActions } from "./AgentCards";
import { AgentTeams, type AgentTeamsProps } from "./AgentTeams";

export type AgentsPageProps = AgentTeamsProps;

export function AgentsPage(props: AgentsPageProps) {
  const [defaultsOpen, setDefaultsOpen] = useState(false);
  return (
    <PageScroll testId="agents-page-content">
      <ContentAreaHeader
        variant="plain"
        testId="agents-page-header"
        className="mb-6"
        title="Agents"
        description="Set up and manage your agents."
        action={<AgentsHeaderActions onDefaults={() => setDefaultsOpen(true)} />}
      />
      <AgentCardGrid />
      <AgentTeams {...props} />
      {defaultsOpen && <AgentDefaultsDialog onClose={() => setDefaultsOpen(false)} />}
    </PageScroll>
  );
}
