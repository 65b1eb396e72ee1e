// Which data classes of the community's memory one bot may retain and recall. The directory holds
// the bot's grants; a toggle shows at once and is then saved, and the saved answer replaces it.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useRef, useState } from "react";
import { defaultMemberBrainGrants, BRAIN_DATA_CLASSES } from "../../directory/brainAccess";
import { directoryContextFor, fetchBotBrainAccess, saveBotBrainAccess, type BotBrainGrants } from "../../directory/client";
import { BrainAccessMatrix } from "../../directory/panels/BrainAccessMatrix";
import { errorText } from "../../directory/panels/panelText";
import { Button } from "../../platform/ui/Button";
import { useBackdropDismiss } from "../../platform/ui/backdropDismiss";

export const SIGN_IN_TEXT = "Sign in on this Host to load this bot's access grants.";
export const VIEW_ONLY_TEXT = "View only — only community admins can change bot grants.";

export const botBrainAccessQueryKey = (memberKey: string, communityHost: string, botId: string) => ["brain-bot-access", memberKey, communityHost, botId] as const;

export interface BotDataAccessDialogProps {
  botId: string;
  botLabel: string;
  memberKey: string | null | undefined;
  onClose: () => void;
}

function AccessGrants({ botId, botLabel, memberKey }: { botId: string; botLabel: string; memberKey: string }) {
  const queryClient = useQueryClient();
  const ctx = directoryContextFor(memberKey);
  const key = botBrainAccessQueryKey(memberKey, ctx.communityHost, botId);
  const query = useQuery({ queryKey: key, queryFn: () => fetchBotBrainAccess(ctx, botId) });
  const [saveError, setSaveError] = useState<string | null>(null);
  // Only the answer to the latest save replaces the cache: an older one would undo a newer toggle.
  const latestSave = useRef(0);

  if (query.isPending) return <p className="text-sm text-muted-foreground">Loading grants…</p>;
  if (query.isError) {
    return (
      <p data-testid="bot-data-access-error" role="alert" className="text-sm text-destructive">
        {errorText(query.error, "Could not load bot access")}
      </p>
    );
  }
  const grants = query.data.grants ?? defaultMemberBrainGrants();
  const canEdit = query.data.canEdit === true;

  const toggle = async (dataClass: string, checked: boolean) => {
    const before = queryClient.getQueryData<BotBrainGrants>(key);
    const next = { ...(before?.grants ?? defaultMemberBrainGrants()), [dataClass]: checked };
    const mine = ++latestSave.current;
    queryClient.setQueryData<BotBrainGrants>(key, before ? { ...before, grants: next } : { botId, grants: next, classes: [...BRAIN_DATA_CLASSES], canEdit: true });
    try {
      const saved = await saveBotBrainAccess(ctx, botId, next);
      if (mine !== latestSave.current) return;
      setSaveError(null);
      queryClient.setQueryData<BotBrainGrants>(key, saved);
    } catch (error) {
      if (mine === latestSave.current) setSaveError(errorText(error, "Could not save bot access"));
    }
  };

  return (
    <div className="space-y-3">
      {canEdit ? null : (
        <p data-testid="bot-data-access-readonly" className="text-sm text-muted-foreground">
          {VIEW_ONLY_TEXT}
        </p>
      )}
      {saveError && (
        <p data-testid="bot-data-access-save-error" role="alert" className="text-sm text-destructive">
          {saveError}
        </p>
      )}
      <BrainAccessMatrix
        testId="bot-data-access-matrix"
        rowIds={[botId]}
        matrix={{ [botId]: grants }}
        rowLabel={() => botLabel}
        canEdit={canEdit}
        onToggle={(_row, dataClass, checked) => {
          if (canEdit) void toggle(dataClass, checked);
        }}
      />
    </div>
  );
}

export function BotDataAccessDialog({ botId, botLabel, memberKey, onClose }: BotDataAccessDialogProps) {
  const key = memberKey?.trim() ?? "";
  const backdrop = useBackdropDismiss(onClose);
  return (
    <div data-testid="bot-data-access-overlay" className="fixed inset-0 z-[60] flex items-center justify-center bg-black/50 p-4" {...backdrop}>
      <div
        data-testid="bot-data-access-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="bot-data-access-title"
        className="w-full max-w-3xl space-y-4 rounded-xl border border-border bg-card p-5 text-card-foreground shadow-xl"
      >
        <h2 id="bot-data-access-title" className="text-lg font-semibold">
          Set / check data access
        </h2>
        <p className="text-sm text-muted-foreground">
          {`What ${botLabel} may retain and recall from the shared community bank. Effective access is human grants ∩ these bot grants. The Host denies unauthorized classes.`}
        </p>
        {key === "" ? <p className="text-sm text-muted-foreground">{SIGN_IN_TEXT}</p> : <AccessGrants botId={botId} botLabel={botLabel} memberKey={key} />}
        <div className="flex justify-end">
          <Button data-testid="bot-data-access-close" variant="outline" onClick={onClose}>
            Close
          </Button>
        </div>
      </div>
    </div>
  );
}
