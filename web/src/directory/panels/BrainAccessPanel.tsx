// Settings → Brain access: the community's matrix of data classes per role, editable by admins.
// An edit shows at once and is then saved; a refused save says so and leaves the edit showing.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useRef, useState } from "react";
import { Button } from "../../platform/ui/Button";
import { directoryContextFor, fetchBrainAccessMatrix, saveBrainAccessMatrix, type BrainAccessState } from "../client";
import {
  ADDABLE_BRAIN_ROLES,
  BRAIN_ROLE_LABELS,
  addBrainMatrixRole,
  brainMatrixRowIds,
  defaultBrainAccessMatrix,
  setBrainGrant,
  type BrainAccessMatrixRoles,
} from "../brainAccess";
import { SettingsIntro } from "../settings";
import { BrainAccessMatrix } from "./BrainAccessMatrix";
import { errorText } from "./panelText";

export const brainAccessQueryKey = (pubkey: string, communityHost: string) => ["brain-access-matrix", pubkey, communityHost] as const;

/** The matrix as the panel keeps it: the directory's answer, marked as coming from the host. */
export type CachedBrainAccess = Partial<BrainAccessState> & { source: "host" };

export function BrainAccessPanel({ identityPubkey }: { identityPubkey: string | null | undefined }) {
  const pubkey = identityPubkey?.trim() ?? "";
  if (pubkey === "") {
    return (
      <SettingsIntro>
        Sign in on this Host to view the Brain access matrix. The Host denies unauthorized data classes — this editor does not grant access by
        itself.
      </SettingsIntro>
    );
  }
  return <SignedInBrainAccessPanel pubkey={pubkey} />;
}

function SignedInBrainAccessPanel({ pubkey }: { pubkey: string }) {
  const queryClient = useQueryClient();
  const ctx = directoryContextFor(pubkey);
  const key = brainAccessQueryKey(pubkey, ctx.communityHost);
  const query = useQuery({
    queryKey: key,
    queryFn: async (): Promise<CachedBrainAccess> => ({ ...(await fetchBrainAccessMatrix(ctx)), source: "host" }),
  });
  const [saveError, setSaveError] = useState<string | null>(null);
  const [roleToAdd, setRoleToAdd] = useState("");

  const matrix: BrainAccessMatrixRoles = query.data?.roles ?? defaultBrainAccessMatrix();
  const canEdit = query.data?.canEdit === true;
  const rowIds = brainMatrixRowIds(matrix);
  const addable = ADDABLE_BRAIN_ROLES.filter((role) => !rowIds.includes(role));

  // Edits apply to the matrix as cached at that moment, so quick edits build on each other; only
  // the answer to the latest save replaces the cached value (an older one would undo a newer edit).
  const latestSave = useRef(0);
  const save = async (edit: (roles: BrainAccessMatrixRoles) => BrainAccessMatrixRoles) => {
    // A load still under way (the window got the focus back) would answer with the matrix from
    // before this edit and undo it on the screen.
    if (queryClient.isFetching({ queryKey: key }) > 0) await queryClient.cancelQueries({ queryKey: key });
    const before = queryClient.getQueryData<CachedBrainAccess>(key)?.roles ?? defaultBrainAccessMatrix();
    const edited = edit(before);
    if (edited === before) return;
    const mine = ++latestSave.current;
    queryClient.setQueryData<CachedBrainAccess>(key, (cached) => ({ ...cached, roles: edited, canEdit: true, source: "host" }));
    try {
      const answer = await saveBrainAccessMatrix(ctx, edited);
      if (mine !== latestSave.current) return;
      setSaveError(null);
      queryClient.setQueryData<CachedBrainAccess>(key, { ...answer, source: "host" });
    } catch (error) {
      if (mine === latestSave.current) setSaveError(errorText(error, "Could not save access matrix"));
    }
  };

  if (query.isPending) return <p className="text-sm text-muted-foreground">Loading access matrix…</p>;
  if (query.isError) {
    return (
      <p data-testid="brain-access-error" className="text-sm text-destructive">
        {errorText(query.error, "Could not load access matrix")}
      </p>
    );
  }
  return (
    <div data-testid="brain-access-panel" className="space-y-4">
      <SettingsIntro>
        One shared community Tessary bank. Facts are tagged by data class; recall is filtered here. Directory and Usage cells mean Brain may use
        that class as context — they do not hide USERS or Settings → Usage. Brain remains the primary surface.
      </SettingsIntro>
      {canEdit ? null : (
        <p data-testid="brain-access-readonly" className="text-sm text-muted-foreground">
          View only — only community admins can change grants.
        </p>
      )}
      {saveError ? (
        <p data-testid="brain-access-save-error" role="alert" className="text-sm text-destructive">
          {saveError}
        </p>
      ) : null}
      <BrainAccessMatrix
        rowIds={rowIds}
        matrix={matrix}
        canEdit={canEdit}
        onToggle={(role, dataClass, checked) => {
          if (canEdit) void save((roles) => setBrainGrant(roles, role, dataClass, checked));
        }}
      />
      {canEdit && addable.length > 0 ? (
        <div className="flex items-center gap-2">
          <select
            data-testid="brain-access-add-role"
            aria-label="Role to add"
            value={roleToAdd}
            onChange={(event) => setRoleToAdd(event.target.value)}
            className="h-9 rounded-md border border-input bg-background px-3 text-sm"
          >
            <option value="">Add role…</option>
            {addable.map((role) => (
              <option key={role} value={role}>
                {BRAIN_ROLE_LABELS[role] ?? role}
              </option>
            ))}
          </select>
          <Button
            size="sm"
            variant="outline"
            data-testid="brain-access-add-role-confirm"
            disabled={roleToAdd === ""}
            onClick={() => {
              const role = roleToAdd;
              setRoleToAdd("");
              void save((roles) => addBrainMatrixRole(roles, role));
            }}
          >
            Add role
          </Button>
        </div>
      ) : null}
    </div>
  );
}
