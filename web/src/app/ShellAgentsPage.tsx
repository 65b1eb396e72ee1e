// The agents page of the "agents" route: the community's team templates, saving one, and applying
// one through the presenter (its bots, or new ones) and the relay (a private group with their keys),
// after which the new group opens.
import type { TeamTemplate } from "../directory/client";
import { LazyAgentsPage } from "../agents/teams/LazyAgentsPage";
import { applyTemplateFromShell, type TemplateApplyDeps } from "../agents/teams/templateApply";
import type { Shell } from "./shell";

/** What applying needs of the shell; the group's first turn owner is stored with the shell's turn owners. */
export function templateApplyDeps(shell: Shell): TemplateApplyDeps {
  const { relay, state, router } = shell;
  const { presenter } = shell.presenter;
  return {
    connected: shell.connected,
    communityHost: shell.config?.kavelPublicHost ?? "",
    presenterBots: presenter.bots,
    // The slot's name is the bot's name, not a request to read: the next apply finds the bot by it.
    createBot: (name) => presenter.createBot({ name }),
    createPrivateChannel: (name) => relay.createChannel(name, undefined, "private"),
    joinMember: (channelId, pubkey) => relay.joinChannelMember(channelId, pubkey),
    setOwner: shell.bots.setTurnOwner,
    setApplying: state.setApplyingTemplate,
    setError: state.setTemplateApplyError,
    onApplied: (channelId) => {
      state.bumpRefresh();
      router.navigate("channel", { channelId });
    },
  };
}

export function ShellAgentsPage({ shell }: { shell: Shell }) {
  const { teamTemplates: t, state } = shell;
  const apply = (template: TeamTemplate, channelName: string) => applyTemplateFromShell(template, channelName, templateApplyDeps(shell));
  return (
    <LazyAgentsPage
      templates={t.templates}
      loading={t.loading}
      creating={t.creating}
      createError={t.createError}
      onCreate={t.createTemplate}
      applying={state.applyingTemplate}
      applyError={state.templateApplyError}
      onApply={apply}
    />
  );
}
