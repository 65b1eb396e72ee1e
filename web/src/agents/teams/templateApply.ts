// Applying a team template from the shell: refused without the community chat, marked as running
// while it runs, its failure kept as text for the agents page, the new group opened on success.
import type { JoinMember } from "../../chat/agentDm";
import type { TeamTemplate } from "../../directory/client";
import { errorText } from "../../directory/panels/panelText";
import type { PresenterBot } from "../presenterTypes";
import { applyTeamTemplate, presenterBotsToTemplateBots, type AppliedTemplate, type ApplyTeamTemplateInput } from "./teamTemplates";

export const APPLY_NEEDS_CHAT = "Connect to community chat to apply a team template.";
export const APPLY_FAILED = "Could not apply team template";

export interface TemplateApplyDeps {
  connected: boolean;
  /** The community's host: a retry after a failed apply fills the group made there. */
  communityHost?: string;
  presenterBots: readonly Pick<PresenterBot, "id" | "name" | "pubkey">[];
  createBot: ApplyTeamTemplateInput["createBot"];
  /** Makes a private group of the community chat; its channel id. */
  createPrivateChannel: (name: string) => Promise<string>;
  joinMember: JoinMember;
  /** Stores the group's first turn owner (source "derived"); none is stored without it. */
  setOwner?: ApplyTeamTemplateInput["setOwner"];
  setApplying: (applying: boolean) => void;
  setError: (text: string | null) => void;
  /** The group is ready: the shell's lists refresh and its channel opens. */
  onApplied: (channelId: string) => void;
}

/** Applies the template as the group `channelName`; a failure is kept as text and thrown on. */
export async function applyTemplateFromShell(template: TeamTemplate, channelName: string, deps: TemplateApplyDeps): Promise<AppliedTemplate> {
  if (!deps.connected) {
    deps.setError(APPLY_NEEDS_CHAT);
    throw new Error(APPLY_NEEDS_CHAT);
  }
  deps.setApplying(true);
  deps.setError(null);
  try {
    const applied = await applyTeamTemplate({
      template,
      scope: deps.communityHost,
      existingBots: presenterBotsToTemplateBots(deps.presenterBots),
      groupName: channelName,
      createBot: deps.createBot,
      createChannel: deps.createPrivateChannel,
      joinMember: deps.joinMember,
      setOwner: deps.setOwner ?? null,
    });
    deps.onApplied(applied.channelId);
    return applied;
  } catch (error) {
    deps.setError(errorText(error, APPLY_FAILED));
    throw error;
  } finally {
    deps.setApplying(false);
  }
}
